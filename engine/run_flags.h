// RunFlags: the control-flow flags of a script — exit, break and continue, and the stop
// request — laid out so that a statement list tests them all between statements with two loads
// from one cache line and no atomic read-modify-write.
//
// Exit, break and continue are set and cleared only by the thread that runs the script: they are
// plain bits. The stop request comes from another thread (Terminate), so it is an atomic of its
// own that only ever goes from false to true while a run lasts; clearing it belongs to the start
// and end of a run or call.
#pragma once

#include <atomic>
#include <cstdint>

namespace kolvane {

class RunFlags {
  public:
    static constexpr std::uint32_t kExit = 1;
    static constexpr std::uint32_t kBreak = 2;
    static constexpr std::uint32_t kContinue = 4;

    // Fast path: whether any flag is set or a stop was requested (what a statement list tests
    // between statements).
    bool Any() const { return flow_ != 0 || Terminated(); }
    // The flags of [mask] that are set.
    std::uint32_t Which(std::uint32_t mask) const { return flow_ & mask; }
    bool AnyOf(std::uint32_t mask) const { return (flow_ & mask) != 0; }
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }
    bool ExitCalled() const { return AnyOf(kExit); }

    // Sets or clears exit, break or continue (the running thread only).
    void Set(std::uint32_t mask) { flow_ |= mask; }
    void Clear(std::uint32_t mask) { flow_ &= ~mask; }
    // Asks the run to stop (callable from any thread).
    void RequestStop() { terminated_.store(true, std::memory_order_relaxed); }
    // Clears every flag and the stop request (the start and end of a run or call).
    void Reset() {
        flow_ = 0;
        terminated_.store(false, std::memory_order_relaxed);
    }
    // The stop request itself, for the current thread's stop scope (util/stop_request.h).
    const std::atomic<bool>* StopFlag() const { return &terminated_; }

  private:
    std::uint32_t flow_ = 0;
    std::atomic<bool> terminated_{false};
};

}  // namespace kolvane
