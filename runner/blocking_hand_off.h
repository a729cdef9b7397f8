// Running work on another thread and waiting for it: the runner's blocking hand-off.
//
// The runner thread must not touch the window; it queues the work (append a log line, show a
// box) for the UI thread and waits until the UI thread has run it. An error the work raises is
// raised again on the waiting thread. The serving thread runs queued work by RunPending, for
// instance from a queued Qt call that the notifier posts. HandOffUserInterface puts a
// UserInterface that lives on the serving thread behind such a hand-off.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "runner/user_interface.h"

namespace kolvane {

class BlockingHandOff {
  public:
    // The constructing thread is the serving thread until SetServingThread names another.
    BlockingHandOff();
    ~BlockingHandOff();
    BlockingHandOff(const BlockingHandOff&) = delete;
    BlockingHandOff& operator=(const BlockingHandOff&) = delete;

    // Runs [work] on the serving thread and returns when it has run, re-raising its error here.
    // On the serving thread itself the work runs at once (waiting would dead-lock). After Close,
    // raises EHandOffClosed without running the work.
    void Call(const std::function<void()>& work);

    // Runs every call queued so far, in order; returns how many ran. Serving thread only.
    std::size_t RunPending();

    // Waits up to [timeout] for a call and runs what is queued; returns how many ran. For a
    // serving thread that has no event loop of its own (tests, a plain loop).
    std::size_t WaitAndRunPending(std::chrono::milliseconds timeout);

    // Sets [notifier], called on the calling thread each time a call is queued, so that the
    // serving thread's event loop can be told to run RunPending.
    void SetNotifier(std::function<void()> notifier);

    // Names the thread that serves the calls.
    void SetServingThread(std::thread::id servingThread);

    // Refuses further calls and fails the queued ones with EHandOffClosed, so that a runner
    // outliving its window does not wait forever or call into a window that is gone.
    void Close();

  private:
    struct PendingCall;

    std::mutex mutex_;
    std::condition_variable queued_;
    std::deque<std::shared_ptr<PendingCall>> pending_;
    std::function<void()> notifier_;
    std::thread::id servingThread_;
    bool closed_ = false;
};

// A UserInterface whose every call runs [target]'s call on the hand-off's serving thread.
class HandOffUserInterface : public UserInterface {
  public:
    HandOffUserInterface(UserInterface& target, BlockingHandOff& handOff)
        : target_(target), handOff_(handOff) {}

    void Log(std::u16string_view message) override;
    int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) override;
    std::optional<std::u16string> InputBox(const InputRequest& request) override;
    void RunEnded() override;
    std::u16string EditorFileName() override;
    void RequestClose() override;

  private:
    UserInterface& target_;
    BlockingHandOff& handOff_;
};

}  // namespace kolvane
