// RunProgress: how far a run has got, for a user interface that shows it while the run lasts —
// when the run started and the HTTP transfer in progress (its URL, the bytes received so far
// and the total when the server announced one).
//
// The runner thread writes it from the transfer's progress notifications; a user interface
// reads it with a timer of its own (the window's status bar, kolvane-run's terminal line).
// Writing a progress count is two relaxed atomic stores, so a transfer is never slowed by being
// watched and never waits for a reader; only the URL, set when a transfer begins or is
// redirected, is copied under a lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kolvane {

class RunProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // What a reader sees at one moment.
    struct Snapshot {
        bool running = false;             // between RunStarted and RunEnded
        Clock::duration runElapsed{};     // since RunStarted (until RunEnded once it ended)
        bool transferActive = false;      // a transfer is between its begin and its end
        std::uint64_t transferSerial = 0; // changes with every transfer (and redirect hop)
        Clock::duration transferElapsed{};// since the transfer (or its latest hop) began
        std::u16string url;               // where the transfer goes (the latest hop)
        std::int64_t received = 0;        // body bytes received so far
        std::int64_t expected = -1;       // the announced length, -1 when unknown
    };

    // --- Runner thread ---------------------------------------------------------------------
    void RunStarted();
    void RunEnded();
    // A transfer to [url] begins: nothing received, length unknown. Never throws.
    void TransferBegun(std::u16string_view url) noexcept;
    // The transfer goes on at [url] (a redirect): the counts start again. Never throws.
    void TransferRedirected(std::u16string_view url) noexcept;
    // [received] bytes so far of [expected] (-1 unknown). Called on every progress
    // notification; lock-free.
    void TransferProgressed(std::int64_t received, std::int64_t expected) noexcept {
        received_.store(received, std::memory_order_relaxed);
        expected_.store(expected, std::memory_order_relaxed);
    }
    void TransferEnded() noexcept { transferActive_.store(false, std::memory_order_release); }

    // --- Any thread --------------------------------------------------------------------------
    Snapshot Read() const;

  private:
    void StartTransferCounts(std::u16string_view url) noexcept;
    static std::int64_t Ticks(Clock::time_point time) { return time.time_since_epoch().count(); }

    std::atomic<bool> running_{false};
    std::atomic<std::int64_t> runStart_{0};  // Clock ticks
    std::atomic<std::int64_t> runEnd_{0};
    std::atomic<bool> transferActive_{false};
    std::atomic<std::uint64_t> transferSerial_{0};
    std::atomic<std::int64_t> transferStart_{0};
    std::atomic<std::int64_t> received_{0};
    std::atomic<std::int64_t> expected_{-1};
    mutable std::mutex urlMutex_;
    std::u16string url_;
};

}  // namespace kolvane
