// Ctrl+C for kolvane-run: the first one asks the run to stop, the second ends the program.
// SIGTERM is taken the same way, so a service manager's polite stop lets the run end cleanly.
//
// A signal handler may do almost nothing, so it only writes a byte into a pipe; a watcher thread
// reads it and calls the stop callback as ordinary code. The second SIGINT restores the default
// action and raises the signal again, so the program ends as an interrupted program does (the
// shell sees status 130, or 143 for SIGTERM).
//
// The watcher is started by the first handler and serves every later one for the rest of the
// process: ending a handler only takes its callback away, so the end of a run never waits for
// another thread to wake up and exit.
//
// While the handler exists, the thread that made it (the one that runs the script) blocks both
// signals, so they always go to the watcher and never cut a system call of the run short.
#pragma once

#include <signal.h>

#include <functional>

namespace kolvane {

class InterruptHandler {
  public:
    // Installs the SIGINT and SIGTERM handler, starts the watcher if none runs yet and blocks
    // both signals on the calling thread; [onStop] runs on the watcher thread once, at the first
    // of them. Only one handler may exist at a time (EInterruptHandler).
    explicit InterruptHandler(std::function<void()> onStop);

    // Unblocks the signals on the thread that made the handler (which must be the one that
    // destroys it), restores the signal actions that were in place before and takes the callback
    // away, waiting for it if it is running.
    ~InterruptHandler();

    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    // How many SIGINTs and SIGTERMs have arrived.
    int InterruptCount() const;

    // Waits until the stop callback has returned after the first SIGINT, or [milliseconds]
    // have passed; returns whether it has (tests).
    bool WaitForStop(int milliseconds) const;

  private:
    sigset_t previousMask_;  // the making thread's signal mask before the handler
};

}  // namespace kolvane
