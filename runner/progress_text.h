// The progress line both user interfaces show while a run lasts — the window in its status bar,
// kolvane-run on its terminal — and the transfer rate it shows, measured from successive reads
// of the run's progress.
//
// The line holds no words, so it reads the same in either: the run's elapsed time, then for a
// transfer in progress its URL, the bytes so far (of the total when known) and the rate:
// "0:05  http://example.org/file  1.5 MiB / 4.0 MiB  512.0 KiB/s".
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runner/run_progress.h"

namespace kolvane {

// [bytes] for people: "512 B", "12.5 KiB", "3.0 MiB", "1.25 GiB" (binary units).
std::string ByteCountText(std::int64_t bytes);

// [elapsed] as "m:ss", or "h:mm:ss" from an hour on.
std::string ElapsedText(RunProgress::Clock::duration elapsed);

// The progress line for [snapshot]; [bytesPerSecond] below 0 leaves the rate out.
std::u16string ProgressText(const RunProgress::Snapshot& snapshot, double bytesPerSecond);

// The rate of the transfer in progress over the last two seconds or so of reads. A reader feeds
// it every snapshot it takes; a new transfer starts it afresh.
class TransferRateMeter {
  public:
    // Takes [snapshot], read at [now]; returns the bytes per second, or -1 while there is no
    // transfer or too little time to measure it.
    double Sample(const RunProgress::Snapshot& snapshot, RunProgress::Clock::time_point now);

  private:
    struct Point {
        RunProgress::Clock::time_point time;
        std::int64_t received = 0;
    };
    static constexpr std::size_t kPoints = 8;
    std::array<Point, kPoints> points_{};
    std::size_t count_ = 0;  // points held, the newest at (next_ - 1)
    std::size_t next_ = 0;
    std::uint64_t serial_ = 0;
};

}  // namespace kolvane
