// TerminalProgressLine: kolvane-run's progress line — the run's elapsed time and the transfer in
// progress — on one line of a terminal, rewritten in place a few times a second.
//
// A thread of its own reads the run's progress every interval (the run's thread only stores
// counters) and draws the line with a carriage return and clear-to-end, shortened to the
// terminal's width so that it never wraps. The line shows only while a transfer has lasted a
// moment, so quick requests and scripts that download nothing leave the terminal as it was.
// Whatever else goes to the terminal (a log line, a box's prompt) first takes Hold, which erases
// the line and keeps it away until the text is written; Finish erases it for good.
//
// Only for a terminal: the program makes one when standard error is a terminal (Wanted), never
// for a pipe or a file.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "runner/progress_text.h"
#include "runner/run_progress.h"

namespace kolvane {

class TerminalProgressLine {
  public:
    static constexpr std::chrono::milliseconds kInterval{250};
    // How long a transfer runs before its line appears.
    static constexpr std::chrono::milliseconds kShowAfter{500};

    // Draws [progress] on [descriptor] every [interval], starting at once.
    TerminalProgressLine(const RunProgress& progress, int descriptor,
                         std::chrono::milliseconds interval = kInterval);
    // Finishes.
    ~TerminalProgressLine();
    TerminalProgressLine(const TerminalProgressLine&) = delete;
    TerminalProgressLine& operator=(const TerminalProgressLine&) = delete;

    // Whether [descriptor] is a terminal that understands the line's control sequence (not one
    // whose TERM is "dumb").
    static bool Wanted(int descriptor);

    // Erases the line when it is shown and keeps it from being drawn until the lock is
    // released, so text written meanwhile starts at the beginning of a clean line.
    [[nodiscard]] std::unique_lock<std::mutex> Hold();

    // Stops drawing and erases the line; later calls do nothing.
    void Finish();

  private:
    void Loop();
    // Draws or erases the line for the progress now; the caller holds mutex_.
    void Refresh();
    void EraseLocked();
    void Write(const std::string& bytes);
    // The terminal's width in columns (80 when it does not say).
    int Columns() const;

    const RunProgress& progress_;
    const int descriptor_;
    const std::chrono::milliseconds interval_;
    TransferRateMeter rate_;
    std::mutex mutex_;  // the terminal: drawing, erasing and Hold
    std::condition_variable wake_;
    bool finished_ = false;
    bool shown_ = false;
    std::string lastLine_;
    std::thread thread_;
};

}  // namespace kolvane
