// Ctrl+C (and SIGTERM) handling: a self-pipe from the signal handler to a watcher thread.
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

#include "util/error.h"

namespace kolvane {

namespace {

// What the signal handler and the watcher share. The handler touches only lock-free atomics
// and write(), both safe inside a signal handler.
std::atomic<bool> installed{false};
std::atomic<int> interruptCount{0};
std::atomic<int> pipeWrite{-1};
int pipeRead = -1;
struct sigaction previousInterruptAction;
struct sigaction previousTerminateAction;

// What the watcher has done, for WaitForStop.
std::mutex stopMutex;
std::condition_variable stopDone;
bool stopCalled = false;

constexpr char kInterruptByte = 'i';
constexpr char kQuitByte = 'q';

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

void OnInterrupt(int signalNumber) {
    const int savedErrno = errno;
    if (interruptCount.fetch_add(1) >= 1) {
        // The second signal: end the program as the default action would.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
    } else {
        const int fd = pipeWrite.load();
        if (fd >= 0) (void)!::write(fd, &kInterruptByte, 1);
    }
    errno = savedErrno;
}

}  // namespace

InterruptHandler::InterruptHandler(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    if (installed.exchange(true)) Raise("EInterruptHandler", "An interrupt handler is installed");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        installed = false;
        Raise("EInterruptHandler",
              std::string("Cannot create the interrupt pipe: ") + std::strerror(errno));
    }
    pipeRead = fds[0];
    pipeWrite = fds[1];
    interruptCount = 0;
    {
        std::lock_guard lock(stopMutex);
        stopCalled = false;
    }
    watcher_ = std::thread([this] { Watch(); });
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // Restarting keeps a read of standard input (an input box) from failing with EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInterruptAction);
    ::sigaction(SIGTERM, &action, &previousTerminateAction);
    // The watcher, started before, keeps both signals unblocked: it is the one that takes them.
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
    (void)!::write(pipeWrite.load(), &kQuitByte, 1);
    watcher_.join();
    const int writeEnd = pipeWrite.exchange(-1);
    ::close(writeEnd);
    ::close(pipeRead);
    pipeRead = -1;
    installed = false;
}

int InterruptHandler::InterruptCount() const {
    return interruptCount.load();
}

bool InterruptHandler::WaitForStop(int milliseconds) const {
    std::unique_lock lock(stopMutex);
    return stopDone.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [] { return stopCalled; });
}

void InterruptHandler::Watch() {
    for (;;) {
        char byte = 0;
        const ssize_t count = ::read(pipeRead, &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || byte == kQuitByte) return;
        if (onStop_) onStop_();
        {
            std::lock_guard lock(stopMutex);
            stopCalled = true;
        }
        stopDone.notify_all();
    }
}

}  // namespace kolvane
