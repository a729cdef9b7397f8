// SearchBudget: the work one call of a regular-expression object may do (a Match, a
// MatchAgain, or a whole ReplaceAll or Split with all its searches), checked at every start
// position the search tries.
//
// PCRE2's match limit bounds one attempt at one start position only. A pattern whose every
// attempt runs over the rest of the subject ("(\w|-)+\.jpg" over a long word) makes a single
// search quadratic in the subject's length while each attempt stays far inside that limit, so
// the whole call is bounded here as well: by the thread's CPU time (a loaded machine does not
// make a sound search fail), a fixed allowance plus an amount per byte of subject, so that a
// search linear in the subject stays well inside it even on the largest subject. The same
// check ends the call at the next start position once the run is asked to stop.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kolvane {

class SearchBudget {
  public:
    enum class Verdict { kGoOn, kStopped, kSpent };

    // A budget for a call on a subject of [subjectBytes] bytes. It is counted from the first
    // time the clocks are looked at (after kClockStride start positions), so that the many
    // short calls never read the CPU clock.
    explicit SearchBudget(std::size_t subjectBytes);

    // Called at each start position: whether the search may go on. Cheap: the stop request is
    // one load, and the CPU clock is read only when the coarse wall clock, looked at every
    // kClockStride calls, has moved.
    Verdict Check();
    // What the last Check answered.
    Verdict Last() const { return last_; }

  private:
    std::int64_t allowanceNs_;
    std::int64_t deadlineNs_ = 0;  // thread CPU time at which the budget is spent; 0: not yet
    static constexpr unsigned kClockStride = 16;
    unsigned checks_ = 0;
    std::int64_t lastTick_ = 0;
    Verdict last_ = Verdict::kGoOn;
};

}  // namespace kolvane
