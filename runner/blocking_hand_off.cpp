// The blocking hand-off between the runner thread and the thread that serves the user interface.
#include "runner/blocking_hand_off.h"

#include "util/error.h"

namespace kolvane {

namespace {

// Call raises this error directly once closed, and Close stores the same one in the calls still
// queued.
const char* const kClosedClass = "EHandOffClosed";
const char* const kClosedMessage = "The user interface has closed";

}  // namespace

// One queued call: the work, and what the waiting thread needs to learn when it has run.
struct BlockingHandOff::PendingCall {
    std::function<void()> work;
    // Guarded by the hand-off's mutex and set after the error under one lock, so a caller that
    // sees it true also sees the error.
    bool done = false;
    std::exception_ptr error;
};

BlockingHandOff::BlockingHandOff() : servingThread_(std::this_thread::get_id()) {}

BlockingHandOff::~BlockingHandOff() {
    Close();
}

void BlockingHandOff::Call(const std::function<void()>& work) {
    // Shared, because the waiting caller and the serving thread each hold the call and either may
    // let go last.
    auto call = std::make_shared<PendingCall>();
    call->work = work;
    bool onServingThread = false;
    std::function<void()> notifier;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw Error(kClosedClass, kClosedMessage);
        onServingThread = std::this_thread::get_id() == servingThread_;
        if (!onServingThread) {
            pending_.push_back(call);
            // Copied under the lock but called after it is released, so a notifier may itself use
            // this object without dead-locking on the mutex.
            notifier = notifier_;
        }
    }
    if (onServingThread) {
        work();
        return;
    }
    // One condition variable serves both the serving thread and the waiting callers; waking a
    // single waiter could pick the wrong one.
    queued_.notify_all();
    if (notifier) notifier();
    std::unique_lock lock(mutex_);
    // The predicate also covers a call that was finished before this wait began.
    queued_.wait(lock, [&] { return call->done; });
    if (call->error) std::rethrow_exception(call->error);
}

std::size_t BlockingHandOff::RunPending() {
    std::size_t count = 0;
    for (;;) {
        std::shared_ptr<PendingCall> call;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) return count;
            call = pending_.front();
            pending_.pop_front();
        }
        // A failing work item is kept for its caller and still counted; the loop goes on with the
        // next call.
        std::exception_ptr error;
        try {
            call->work();
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            call->error = error;
            call->done = true;
        }
        queued_.notify_all();
        ++count;
    }
}

std::size_t BlockingHandOff::WaitAndRunPending(std::chrono::milliseconds timeout) {
    {
        std::unique_lock lock(mutex_);
        // Closing ends the wait early; the queue is then empty and the result is 0.
        queued_.wait_for(lock, timeout, [&] { return !pending_.empty() || closed_; });
    }
    return RunPending();
}

void BlockingHandOff::SetNotifier(std::function<void()> notifier) {
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notifier);
}

void BlockingHandOff::SetServingThread(std::thread::id servingThread) {
    std::lock_guard lock(mutex_);
    servingThread_ = servingThread;
}

void BlockingHandOff::Close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // A call that RunPending has already taken out is not in this list and finishes normally.
        for (const auto& call : pending_) {
            call->error = std::make_exception_ptr(Error(kClosedClass, kClosedMessage));
            call->done = true;
        }
        pending_.clear();
    }
    queued_.notify_all();
}

void HandOffUserInterface::Log(std::u16string_view message) {
    // Capturing by reference works because Call does not return while the work can still run.
    handOff_.Call([&] { target_.Log(message); });
}

int HandOffUserInterface::MessageBox(std::u16string_view text, int kindCode, int buttonsCode) {
    int result = 0;
    handOff_.Call([&] { result = target_.MessageBox(text, kindCode, buttonsCode); });
    return result;
}

std::optional<std::u16string> HandOffUserInterface::InputBox(const InputRequest& request) {
    std::optional<std::u16string> answer;
    handOff_.Call([&] { answer = target_.InputBox(request); });
    return answer;
}

void HandOffUserInterface::RunEnded() {
    // After Close this raises, and TKolvane::ThreadMain swallows the error and goes on to free the
    // run's objects.
    handOff_.Call([&] { target_.RunEnded(); });
}

std::u16string HandOffUserInterface::EditorFileName() {
    std::u16string fileName;
    handOff_.Call([&] { fileName = target_.EditorFileName(); });
    return fileName;
}

void HandOffUserInterface::RequestClose() {
    handOff_.Call([&] { target_.RequestClose(); });
}

}  // namespace kolvane
