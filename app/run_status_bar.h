// RunStatusBar: the window's status-bar field that shows, while a run lasts, its elapsed time
// and the transfer in progress (URL, bytes so far of the total when known, rate).
//
// It polls the runner's RunProgress with a timer a few times a second; the runner thread only
// stores counters, so a transfer is not slowed by being watched and no call is queued to the
// window per progress notification. Between runs the field is empty.
#pragma once

#include <QLabel>

#include "runner/progress_text.h"
#include "runner/run_progress.h"

class QTimer;

namespace kolvane {

class RunStatusBar : public QLabel {
    Q_OBJECT

  public:
    static constexpr int kIntervalMilliseconds = 250;

    explicit RunStatusBar(QWidget* parent = nullptr);

    // Shows [progress] from now on, until RunEnded; [progress] must stay valid until then.
    void RunStarted(const RunProgress* progress);
    // Stops showing the run and empties the field.
    void RunEnded();

  private:
    void Refresh();

    QTimer* timer_ = nullptr;
    const RunProgress* progress_ = nullptr;
    TransferRateMeter rate_;
};

}  // namespace kolvane
