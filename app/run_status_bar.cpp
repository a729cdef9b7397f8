// The status-bar field of a run: elapsed time and transfer progress, polled by a timer.
#include "app/run_status_bar.h"

#include <QSizePolicy>
#include <QTimer>

namespace kolvane {

RunStatusBar::RunStatusBar(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("RunStatus"));
    // A long URL is cut off at the window's edge instead of widening the window.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setMinimumWidth(1);
    timer_->setInterval(kIntervalMilliseconds);
    connect(timer_, &QTimer::timeout, this, &RunStatusBar::Refresh);
}

void RunStatusBar::RunStarted(const RunProgress* progress) {
    progress_ = progress;
    rate_ = TransferRateMeter{};
    Refresh();
    timer_->start();
}

void RunStatusBar::RunEnded() {
    timer_->stop();
    progress_ = nullptr;
    clear();
}

void RunStatusBar::Refresh() {
    if (progress_ == nullptr) return;
    const RunProgress::Snapshot snapshot = progress_->Read();
    const double rate = rate_.Sample(snapshot, RunProgress::Clock::now());
    setText(QString::fromStdU16String(ProgressText(snapshot, rate)));
}

}  // namespace kolvane
