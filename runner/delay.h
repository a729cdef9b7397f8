// The interruptible delay behind the script function sleep.
//
// The runner thread waits; a stop request from any other thread must end the wait at once. One
// mutex and one condition variable that live as long as the waiter serve every delay, so waking
// can never meet a wake-up object that the waiting side has already released.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kolvane {

class DelayWaiter {
  public:
    // How a wait ended.
    enum class Outcome { kElapsed, kWoken, kTerminated };

    // Waits up to [milliseconds] on the calling thread. Returns at once for 0 or less and once
    // Terminate has been called; a Wake during the wait ends it early.
    Outcome Wait(std::int64_t milliseconds);

    // Ends the wait in progress, if there is one; a later wait is not affected.
    void Wake();

    // Ends the wait in progress and makes every later wait return at once.
    void Terminate();

    // Whether Terminate has been called.
    bool Terminated() const;

  private:
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    bool waiting_ = false;
    bool woken_ = false;
    bool terminated_ = false;
};

}  // namespace kolvane
