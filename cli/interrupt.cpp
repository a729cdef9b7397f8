// Ctrl+C (and SIGTERM) handling: a self-pipe from the signal handler to a watcher thread that
// lives as long as the process.
#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "util/error.h"

namespace kolvane {

namespace {

// What the signal handler reads and writes. It touches only lock-free atomics and write(), both
// safe inside a signal handler.
std::atomic<bool> installed{false};
std::atomic<int> interruptCount{0};
std::atomic<unsigned char> currentHandler{0};  // the number the pipe byte carries
std::atomic<int> pipeWrite{-1};
struct sigaction previousInterruptAction;
struct sigaction previousTerminateAction;

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");
static_assert(std::atomic<unsigned char>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

// What the watcher and the handlers share. Made by the first handler and never destroyed: the
// watcher runs until the process ends, and a destructor at exit would pull it from under it.
struct Watcher {
    int pipeRead = -1;
    std::mutex mutex;
    std::condition_variable stopDone;
    std::function<void()> onStop;  // the current handler's callback; empty between handlers
    bool stopCalled = false;       // whether onStop has returned
};
Watcher* watcher = nullptr;  // made while `installed` keeps other handlers out

void OnInterrupt(int signalNumber) {
    const int savedErrno = errno;
    if (interruptCount.fetch_add(1) >= 1) {
        // The second signal: end the program as the default action would.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    } else {
        const unsigned char byte = currentHandler.load();
        const int fd = pipeWrite.load();
        if (fd >= 0) (void)!::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

void Watch(Watcher& state) {
    // The watcher takes both signals whatever the thread that started it had blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
    for (;;) {
        unsigned char byte = 0;
        const ssize_t count = ::read(state.pipeRead, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return;
        std::lock_guard lock(state.mutex);
        // A byte an earlier handler's signal left, read once that handler has ended, is dropped.
        if (byte != currentHandler.load() || !state.onStop || state.stopCalled) continue;
        // Called under the lock, so that ending the handler waits until the callback is done.
        state.onStop();
        state.stopCalled = true;
        state.stopDone.notify_all();
    }
}

// The watcher, started at the first call.
Watcher& StartedWatcher() {
    if (watcher != nullptr) return *watcher;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Raise("EInterruptHandler",
              std::string("Cannot create the interrupt pipe: ") + std::strerror(errno));
    }
    auto* state = new Watcher;
    state->pipeRead = fds[0];
    try {
        std::thread(Watch, std::ref(*state)).detach();
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        delete state;
        throw;
    }
    pipeWrite = fds[1];
    watcher = state;
    return *state;
}

}  // namespace

InterruptHandler::InterruptHandler(std::function<void()> onStop) {
    if (installed.exchange(true)) Raise("EInterruptHandler", "An interrupt handler is installed");
    Watcher* state = nullptr;
    try {
        state = &StartedWatcher();
    } catch (...) {
        installed = false;
        throw;
    }
    interruptCount = 0;
    {
        std::lock_guard lock(state->mutex);
        state->onStop = std::move(onStop);
        state->stopCalled = false;
        currentHandler = static_cast<unsigned char>(currentHandler.load() + 1);
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarting keeps a read of standard input (an input box) from failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInterruptAction);
    ::sigaction(SIGTERM, &action, &previousTerminateAction);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, &previousMask_);
}

InterruptHandler::~InterruptHandler() {
    // Unblocked while this handler is still the action, so a signal aimed at this thread alone
    // and held back until now goes the handler's way.
    ::pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    ::sigaction(SIGINT, &previousInterruptAction, nullptr);
    ::sigaction(SIGTERM, &previousTerminateAction, nullptr);
    {
        // Waits for a callback in progress; a signal's byte still in the pipe finds none.
        std::lock_guard lock(watcher->mutex);
        watcher->onStop = nullptr;
    }
    installed = false;
}

int InterruptHandler::InterruptCount() const {
    return interruptCount.load();
}

bool InterruptHandler::WaitForStop(int milliseconds) const {
    std::unique_lock lock(watcher->mutex);
    return watcher->stopDone.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                      [] { return watcher->stopCalled; });
}

}  // namespace kolvane
