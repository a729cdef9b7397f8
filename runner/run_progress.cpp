// RunProgress: the run's start and the transfer in progress, written by the runner thread and
// polled by a user interface.
#include "runner/run_progress.h"

namespace kolvane {

void RunProgress::RunStarted() {
    runStart_.store(Ticks(Clock::now()), std::memory_order_relaxed);
    running_.store(true, std::memory_order_release);
}

void RunProgress::RunEnded() {
    transferActive_.store(false, std::memory_order_relaxed);
    runEnd_.store(Ticks(Clock::now()), std::memory_order_relaxed);
    running_.store(false, std::memory_order_release);
}

void RunProgress::TransferBegun(std::u16string_view url) noexcept {
    StartTransferCounts(url);
    transferActive_.store(true, std::memory_order_release);
}

void RunProgress::TransferRedirected(std::u16string_view url) noexcept {
    StartTransferCounts(url);
}

void RunProgress::StartTransferCounts(std::u16string_view url) noexcept {
    {
        std::lock_guard lock(urlMutex_);
        try {
            url_ = url;
        } catch (...) {
            // Out of memory: the progress shows no URL rather than failing the transfer (a
            // redirect is announced inside libcurl's header callback, where nothing may throw).
            url_.clear();
        }
    }
    received_.store(0, std::memory_order_relaxed);
    expected_.store(-1, std::memory_order_relaxed);
    transferStart_.store(Ticks(Clock::now()), std::memory_order_relaxed);
    transferSerial_.fetch_add(1, std::memory_order_release);
}

RunProgress::Snapshot RunProgress::Read() const {
    Snapshot snapshot;
    const Clock::time_point now = Clock::now();
    snapshot.running = running_.load(std::memory_order_acquire);
    const std::int64_t runStart = runStart_.load(std::memory_order_relaxed);
    if (runStart != 0) {
        const std::int64_t until =
            snapshot.running ? Ticks(now) : runEnd_.load(std::memory_order_relaxed);
        snapshot.runElapsed = Clock::duration(until - runStart);
    }
    snapshot.transferActive = transferActive_.load(std::memory_order_acquire);
    snapshot.transferSerial = transferSerial_.load(std::memory_order_acquire);
    if (snapshot.transferActive) {
        snapshot.transferElapsed =
            Clock::duration(Ticks(now) - transferStart_.load(std::memory_order_relaxed));
        snapshot.received = received_.load(std::memory_order_relaxed);
        snapshot.expected = expected_.load(std::memory_order_relaxed);
        std::lock_guard lock(urlMutex_);
        snapshot.url = url_;
    }
    return snapshot;
}

}  // namespace kolvane
