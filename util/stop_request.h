// The stop request of the script run on the current thread, for long built-in work.
//
// A run's statements check their script's flag between statements; a single built-in call
// (sorting millions of lines, filling a sorted list, loading a large file) runs far longer
// than one statement. Such work polls StopRequested every few thousand elements and leaves
// with RunStopped, which unwinds the run as a stop does. The flag is the running script's own;
// a run publishes it for its thread with a StopRequestScope, so the lower layers need no
// reference to the script.
#pragma once

#include <atomic>

#include "util/error.h"

namespace kolvane {

// Raised by built-in work that a stop request ends; the run ends without an error message.
class RunStopped : public Error {
  public:
    RunStopped() : Error("EAbort", "Operation aborted") {}
};

// Publishes [flag] as the current thread's stop request while it lives; an enclosing run's
// flag stays in force (the outermost run owns the stop).
class StopRequestScope {
  public:
    explicit StopRequestScope(const std::atomic<bool>* flag);
    ~StopRequestScope();
    StopRequestScope(const StopRequestScope&) = delete;
    StopRequestScope& operator=(const StopRequestScope&) = delete;

  private:
    bool published_ = false;
};

// Whether the run on this thread has been asked to stop (false outside a run).
bool StopRequested();

// The stop flag of the run on this thread (nullptr outside a run), for a helper thread that
// watches it while this thread waits on something it cannot poll from (a server's answer).
const std::atomic<bool>* CurrentStopFlag();

// Raises RunStopped when the run on this thread has been asked to stop.
void ThrowIfStopRequested();

// Counts elements of long work and checks the stop request once every kStride of them, so the
// check costs next to nothing per element.
class StopPoll {
  public:
    static constexpr unsigned kStride = 4096;
    void Tick() {
        if (++count_ % kStride == 0) ThrowIfStopRequested();
    }

  private:
    unsigned count_ = 0;
};

}  // namespace kolvane
