// The blocking hand-off between a runner thread and a serving (UI) thread.
#include "runner/blocking_hand_off.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "util/error.h"

namespace kolvane {
namespace {

using std::chrono::milliseconds;

// Serves the hand-off on the test's thread until [done] is set.
void ServeUntil(BlockingHandOff& handOff, const std::atomic<bool>& done) {
    while (!done) handOff.WaitAndRunPending(milliseconds(5));
    // One more pass after the loop runs anything queued between the last wait and the check of
    // done.
    handOff.RunPending();
}

// Each round makes two calls: the first appends i, and the second checks that i is already the
// last entry. Work that ran late, out of order or on the runner thread would break one of the
// checks.
TEST(BlockingHandOff, WorkRunsOnTheServingThreadInOrderAndTheCallerWaits) {
    BlockingHandOff handOff;
    const std::thread::id serving = std::this_thread::get_id();
    std::vector<int> order;  // touched on the serving thread only
    std::atomic<bool> done{false};
    // Plain bools are enough: both are changed only by work on the serving thread, which is also
    // the thread that reads them at the end.
    bool allOnServingThread = true;
    bool sawResultEachTime = true;
    std::thread runner([&] {
        for (int i = 0; i < 200; ++i) {
            // Capturing the test's locals by reference is sound because Call does not return until
            // the work has run.
            handOff.Call([&, i] {
                allOnServingThread = allOnServingThread && std::this_thread::get_id() == serving;
                order.push_back(i);
            });
            // Call returned, so the work has run: the last entry is ours.
            handOff.Call([&, i] { sawResultEachTime = sawResultEachTime && order.back() == i; });
        }
        done = true;
    });
    // Serving must come before the join. Joining first would block this thread while the runner
    // waits for work that only this thread can run.
    ServeUntil(handOff, done);
    runner.join();
    // An ASSERT, because the loop below indexes all 200 entries.
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnServingThread);
    EXPECT_TRUE(sawResultEachTime);
}

// Covers both kinds of exception: the program's own Error must keep its class name and message,
// and a standard exception must arrive with its type intact. Both are caught inside the runner,
// since one escaping a thread function would end the process.
TEST(BlockingHandOff, ErrorOfTheWorkIsRaisedOnTheCallingThread) {
    BlockingHandOff handOff;
    std::atomic<bool> done{false};
    std::string className, message;
    bool otherExceptionRethrown = false;
    std::thread runner([&] {
        try {
            handOff.Call([] { Raise("EConvertError", "'x' is not a valid integer value"); });
        } catch (const Error& error) {
            className = error.ClassName();
            message = error.Message();
        }
        try {
            handOff.Call([] { throw std::logic_error("plain"); });
        } catch (const std::logic_error&) {
            otherExceptionRethrown = true;
        }
        done = true;
    });
    ServeUntil(handOff, done);
    runner.join();
    EXPECT_EQ(className, "EConvertError");
    EXPECT_EQ(message, "'x' is not a valid integer value");
    EXPECT_TRUE(otherExceptionRethrown);
}

TEST(BlockingHandOff, NotifierAnnouncesEachCall) {
    BlockingHandOff handOff;
    std::atomic<int> notified{0};
    // Set before the runner starts, so the first call is announced too.
    handOff.SetNotifier([&] { ++notified; });
    std::atomic<bool> done{false};
    std::thread runner([&] {
        for (int i = 0; i < 3; ++i) handOff.Call([] {});
        done = true;
    });
    ServeUntil(handOff, done);
    runner.join();
    // Exactly one announcement for each call, even when the serving thread is already waiting.
    EXPECT_EQ(notified.load(), 3);
}

TEST(BlockingHandOff, CallOnTheServingThreadRunsAtOnce) {
    BlockingHandOff handOff;
    int ran = 0;
    // The hand-off was created on this thread and nothing serves it here, so a Call that queued
    // its work would never return.
    handOff.Call([&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST(BlockingHandOff, CloseReleasesAWaitingCallerWithAnError) {
    BlockingHandOff handOff;
    std::atomic<bool> queued{false};
    // Here the notifier tells the test that the call is queued, so Close meets a caller that is
    // already committed to waiting.
    handOff.SetNotifier([&] { queued = true; });
    std::string className;
    bool ran = false;
    std::thread runner([&] {
        try {
            handOff.Call([&] { ran = true; });
        } catch (const Error& error) {
            className = error.ClassName();
        }
    });
    while (!queued) std::this_thread::yield();
    // This thread never serves the queue, so closing is the only thing that can release the
    // runner, and the work stays unrun.
    handOff.Close();
    runner.join();
    EXPECT_EQ(className, "EHandOffClosed");
    EXPECT_FALSE(ran);
    // Once closed, even a call on the serving thread raises, where an open hand-off would have run
    // it at once.
    EXPECT_THROW(handOff.Call([] {}), Error);
}

// A user interface that records what reaches it and on which thread.
class RecordingUserInterface : public UserInterface {
  public:
    void Log(std::u16string_view message) override {
        // The view is copied into a string, because the list is read after the call has ended.
        lines.emplace_back(message);
        threads.push_back(std::this_thread::get_id());
    }
    int MessageBox(std::u16string_view, int kindCode, int buttonsCode) override {
        threads.push_back(std::this_thread::get_id());
        // Packs both codes into one number so that swapped arguments show: 2 and 4 give 24, the
        // other way round 42.
        return kindCode * 10 + buttonsCode;
    }
    std::optional<std::u16string> InputBox(const InputRequest& request) override {
        threads.push_back(std::this_thread::get_id());
        // An empty optional stands for a cancelled dialog and must stay distinct from an empty
        // answer.
        if (request.title == u"cancel") return std::nullopt;
        return request.prompt + request.defaultText;
    }
    // Raises on purpose, so the test can see an error from the window come back through the
    // hand-off.
    void RunEnded() override { Raise("EAccessViolation", "window is gone"); }
    std::u16string EditorFileName() override { return u"/tmp/a.kvn"; }
    void RequestClose() override { closed = true; }

    std::vector<std::u16string> lines;
    std::vector<std::thread::id> threads;
    bool closed = false;
};

TEST(HandOffUserInterface, ForwardsEveryCallWithItsResult) {
    BlockingHandOff handOff;
    RecordingUserInterface window;
    HandOffUserInterface ui(window, handOff);
    std::atomic<bool> done{false};
    int boxResult = 0;
    // Starts with a value, so that finding it empty later proves the call's result was assigned.
    std::optional<std::u16string> answer, cancelled = u"x";
    std::u16string fileName;
    std::string endError;
    std::thread runner([&] {
        ui.Log(u"one");
        ui.Log(u"two\r\nlines");
        boxResult = ui.MessageBox(u"text", 2, 4);
        answer = ui.InputBox({u"T", u"P", u"D"});
        cancelled = ui.InputBox({u"cancel", u"", u""});
        fileName = ui.EditorFileName();
        ui.RequestClose();
        try {
            ui.RunEnded();
        } catch (const Error& error) {
            endError = error.Message();
        }
        done = true;
    });
    ServeUntil(handOff, done);
    runner.join();
    EXPECT_EQ(window.lines, (std::vector<std::u16string>{u"one", u"two\r\nlines"}));
    EXPECT_EQ(boxResult, 24);
    // The prompt "P" followed by the default text "D", which also shows that the request's fields
    // arrive in their places.
    EXPECT_EQ(answer, u"PD");
    EXPECT_EQ(cancelled, std::nullopt);
    EXPECT_EQ(fileName, u"/tmp/a.kvn");
    EXPECT_TRUE(window.closed);
    EXPECT_EQ(endError, "window is gone");
    // This thread served the hand-off, so each recorded id has to be its own.
    for (const std::thread::id id : window.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

}  // namespace
}  // namespace kolvane
