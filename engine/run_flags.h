// RunFlags: the four control-flow flags of a script (stop requested, exit, break, continue) in
// one word, so that a statement list tests them all with a single load between statements.
//
// The executing thread sets and clears exit, break and continue; Terminate sets the stop and
// exit flags from another thread. Setting a flag is therefore an atomic OR, so that neither side
// loses the other's bit; reading is a relaxed load. Clearing everything at the end of a run or
// call is a plain store: a stop request that arrives then is carried by the main program's own
// flags, which every call copies in when it starts.
#pragma once

#include <atomic>
#include <cstdint>

namespace kolvane {

class RunFlags {
  public:
    static constexpr std::uint32_t kTerminated = 1;
    static constexpr std::uint32_t kExit = 2;
    static constexpr std::uint32_t kBreak = 4;
    static constexpr std::uint32_t kContinue = 8;

    // Fast path: whether any flag is set (what a statement list tests between statements).
    bool Any() const { return bits_.load(std::memory_order_relaxed) != 0; }
    // Whether any of the flags in [mask] is set.
    bool AnyOf(std::uint32_t mask) const {
        return (bits_.load(std::memory_order_relaxed) & mask) != 0;
    }
    // The flags of [mask] that are set.
    std::uint32_t Which(std::uint32_t mask) const {
        return bits_.load(std::memory_order_relaxed) & mask;
    }
    bool Terminated() const { return AnyOf(kTerminated); }
    bool ExitCalled() const { return AnyOf(kExit); }
    bool BreakCalled() const { return AnyOf(kBreak); }
    bool ContinueCalled() const { return AnyOf(kContinue); }

    // Sets the flags in [mask] (callable from any thread).
    void Set(std::uint32_t mask) { bits_.fetch_or(mask, std::memory_order_relaxed); }
    // Clears the flags in [mask]; costs a load only when none of them is set.
    void Clear(std::uint32_t mask) {
        if (AnyOf(mask)) bits_.fetch_and(~mask, std::memory_order_relaxed);
    }
    // Sets or clears the flags in [mask].
    void Assign(std::uint32_t mask, bool set) {
        if (set) {
            Set(mask);
        } else {
            Clear(mask);
        }
    }
    // Clears every flag (the end of a run or call).
    void Reset() { bits_.store(0, std::memory_order_relaxed); }
    // The word itself, for the current thread's stop request (util/stop_request.h).
    const std::atomic<std::uint32_t>* Word() const { return &bits_; }

  private:
    std::atomic<std::uint32_t> bits_{0};
};

}  // namespace kolvane
