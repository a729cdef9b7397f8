// The interruptible delay: a deadline wait on a condition variable, ended by Wake or Terminate.
#include "runner/delay.h"

#include <algorithm>

namespace kolvane {

DelayWaiter::Outcome DelayWaiter::Wait(std::int64_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (terminated_) return Outcome::kTerminated;
    if (milliseconds <= 0) return Outcome::kElapsed;
    // The deadline is fixed once, so spurious wake-ups do not stretch the delay. Longer than
    // about thirty years is as good as forever, and keeps the clock arithmetic from overflowing.
    constexpr std::int64_t kLongest = 1'000'000'000'000;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(std::min(milliseconds, kLongest));
    waiting_ = true;
    woken_ = false;
    wakeUp_.wait_until(lock, deadline, [&] { return woken_ || terminated_; });
    waiting_ = false;
    if (terminated_) return Outcome::kTerminated;
    return woken_ ? Outcome::kWoken : Outcome::kElapsed;
}

void DelayWaiter::Wake() {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_) return;
        woken_ = true;
    }
    wakeUp_.notify_all();
}

void DelayWaiter::Terminate() {
    {
        std::lock_guard lock(mutex_);
        terminated_ = true;
    }
    wakeUp_.notify_all();
}

bool DelayWaiter::Terminated() const {
    std::lock_guard lock(mutex_);
    return terminated_;
}

}  // namespace kolvane
