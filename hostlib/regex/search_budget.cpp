// The work limit of one regular-expression call: thread CPU time, read when the coarse clock
// ticks, and the run's stop request at every start position.
#include "hostlib/regex/search_budget.h"

#include <time.h>

#include "util/stop_request.h"

namespace kolvane {

namespace {

// Any call may take this much CPU time, and this much more per byte of its subject: a search
// linear in its subject stays far below (PCRE2's JIT handles a byte in a few nanoseconds, a
// replacement per character of a 64 MiB subject some 50 ns a byte), while a quadratic one over
// 50 KB, which would take many seconds, ends after about two.
constexpr std::int64_t kAllowanceNs = 2'000'000'000;
constexpr std::int64_t kPerByteNs = 200;

std::int64_t Nanoseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

SearchBudget::SearchBudget(std::size_t subjectBytes)
    : allowanceNs_(kAllowanceNs + kPerByteNs * static_cast<std::int64_t>(subjectBytes)) {}

SearchBudget::Verdict SearchBudget::Check() {
    if (StopRequested()) return last_ = Verdict::kStopped;
    // The clocks are looked at every few start positions only: the coarse clock costs little
    // and moves every few milliseconds, the CPU clock is a system call, which a call that ends
    // after a few start positions (most calls) never makes.
    if (++checks_ % kClockStride != 0) return last_ = Verdict::kGoOn;
    const std::int64_t tick = Nanoseconds(CLOCK_MONOTONIC_COARSE);
    if (tick != lastTick_) {
        lastTick_ = tick;
        const std::int64_t cpu = Nanoseconds(CLOCK_THREAD_CPUTIME_ID);
        if (deadlineNs_ == 0) {
            deadlineNs_ = cpu + allowanceNs_;
        } else if (cpu > deadlineNs_) {
            return last_ = Verdict::kSpent;
        }
    }
    return last_ = Verdict::kGoOn;
}

}  // namespace kolvane
