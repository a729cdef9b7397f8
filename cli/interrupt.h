// Ctrl+C for kolvane-run: the first one asks the run to stop, the second ends the program.
// SIGTERM is taken the same way, so a service manager's polite stop lets the run end cleanly.
//
// A signal handler may do almost nothing, so it only writes a byte into a pipe; a watcher thread
// reads it and calls the stop callback as ordinary code. The second SIGINT restores the default
// action and raises the signal again, so the program ends as an interrupted program does (the
// shell sees status 130, or 143 for SIGTERM).
//
// While the handler exists, the thread that made it (the one that runs the script) blocks both
// signals, so they always go to the watcher and never cut a system call of the run short.
#pragma once

#include <signal.h>

#include <functional>
#include <thread>

namespace kolvane {

class InterruptHandler {
  public:
    // Installs the SIGINT and SIGTERM handler, starts the watcher and blocks both signals on
    // the calling thread; [onStop] runs on the watcher thread once, at the first of them. Only
    // one handler may exist at a time (EInterruptHandler).
    explicit InterruptHandler(std::function<void()> onStop);

    // Unblocks the signals on the thread that made the handler (which must be the one that
    // destroys it), ends the watcher and restores the signal actions that were in place before.
    ~InterruptHandler();

    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;

    // How many SIGINTs and SIGTERMs have arrived.
    int InterruptCount() const;

    // Waits until the stop callback has returned after the first SIGINT, or [milliseconds]
    // have passed; returns whether it has (tests).
    bool WaitForStop(int milliseconds) const;

  private:
    void Watch();

    std::function<void()> onStop_;
    std::thread watcher_;
    sigset_t previousMask_;  // the making thread's signal mask before the handler
};

}  // namespace kolvane
