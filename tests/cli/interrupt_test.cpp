// Ctrl+C handling: the first SIGINT reaches the stop callback on the watcher thread, the second
// ends the program, and the previous action comes back afterwards; one watcher serves every
// handler in turn. Signals are sent to the process, as a terminal's Ctrl+C is.
#include "cli/interrupt.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "util/error.h"

namespace kolvane {
namespace {

int InterruptProcess() {
    return ::kill(::getpid(), SIGINT);
}

bool Blocked(int signalNumber) {
    sigset_t mask;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signalNumber) == 1;
}

TEST(InterruptHandler, FirstInterruptCallsStopOnceOffTheSignalPath) {
    std::atomic<int> stops{0};
    std::thread::id callbackThread;
    {
        InterruptHandler handler([&] {
            callbackThread = std::this_thread::get_id();
            ++stops;
        });
        EXPECT_EQ(handler.InterruptCount(), 0);
        ASSERT_EQ(InterruptProcess(), 0);
        ASSERT_TRUE(handler.WaitForStop(2000));
        EXPECT_EQ(handler.InterruptCount(), 1);
    }
    EXPECT_EQ(stops.load(), 1);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
}

TEST(InterruptHandler, EachHandlerInTurnGetsItsOwnStop) {
    // The watcher outlives each handler and serves the next one.
    for (int round = 0; round < 3; ++round) {
        std::atomic<int> stops{0};
        {
            InterruptHandler handler([&] { ++stops; });
            ASSERT_EQ(InterruptProcess(), 0);
            ASSERT_TRUE(handler.WaitForStop(2000)) << "round " << round;
        }
        EXPECT_EQ(stops.load(), 1) << "round " << round;
    }
}

TEST(InterruptHandler, TheRunningThreadBlocksTheSignalsWhileTheHandlerExists) {
    ASSERT_FALSE(Blocked(SIGINT));
    {
        InterruptHandler handler([] {});
        EXPECT_TRUE(Blocked(SIGINT));
        EXPECT_TRUE(Blocked(SIGTERM));
        // A SIGTERM to the process reaches the watcher all the same.
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        EXPECT_TRUE(handler.WaitForStop(2000));
    }
    EXPECT_FALSE(Blocked(SIGINT));
    EXPECT_FALSE(Blocked(SIGTERM));
}

TEST(InterruptHandler, OnlyOneAtATime) {
    InterruptHandler first([] {});
    try {
        InterruptHandler second([] {});
        FAIL() << "a second handler was installed";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EInterruptHandler");
    }
}

std::atomic<int> previousHandlerCalls{0};
void CountingHandler(int) {
    ++previousHandlerCalls;
}

TEST(InterruptHandler, PreviousActionIsRestored) {
    struct sigaction counting {
    }, saved{};
    counting.sa_handler = CountingHandler;
    sigemptyset(&counting.sa_mask);
    ::sigaction(SIGINT, &counting, &saved);
    {
        InterruptHandler handler([] {});
    }
    // A new handler can be installed again once the first is gone.
    {
        InterruptHandler handler([] {});
    }
    ::raise(SIGINT);
    ::sigaction(SIGINT, &saved, nullptr);
    EXPECT_EQ(previousHandlerCalls.load(), 1);
}

TEST(InterruptHandlerDeathTest, SecondInterruptEndsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InterruptHandler handler([] {});
            InterruptProcess();
            handler.WaitForStop(2000);
            InterruptProcess();
            std::this_thread::sleep_for(std::chrono::seconds(5));
            std::exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
}  // namespace kolvane
