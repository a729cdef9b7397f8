// The interruptible delay: waking, termination, short and empty waits, and wake/wait races.
#include "runner/delay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

namespace kolvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Keeps fractions of a millisecond, and the steady clock it reads is not affected by changes to
// the system time.
double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(DelayWaiter, LongWaitWokenFromAnotherThreadEndsPromptly) {
    DelayWaiter waiter;
    std::atomic<bool> waiting{false};
    // Needs no lock: the waker writes it before calling Wake, and it is read only after the join.
    Clock::time_point wokenAt;
    std::thread waker([&] {
        while (!waiting) std::this_thread::yield();
        // The flag is raised just before Wait is entered. The pause gives the wait time to begin,
        // because a Wake that comes too early is not remembered.
        std::this_thread::sleep_for(milliseconds(50));
        wokenAt = Clock::now();
        waiter.Wake();
    });
    const Clock::time_point start = Clock::now();
    waiting = true;
    const DelayWaiter::Outcome outcome = waiter.Wait(60000);
    const Clock::time_point returnedAt = Clock::now();
    waker.join();
    EXPECT_EQ(outcome, DelayWaiter::Outcome::kWoken);
    EXPECT_LT(MillisecondsSince(start), 1000.0);
    // Measured from just before Wake, so the cost of the Wake call itself is included.
    const double latency = std::chrono::duration<double, std::milli>(returnedAt - wokenAt).count();
    std::cout << "[ latency  ] Wake to return of a 60000 ms wait: " << latency << " ms\n";
    RecordProperty("wake_latency_us", static_cast<int>(latency * 1000));
    EXPECT_LT(latency, 100.0);
}

// Terminate is lasting: it ends the wait in progress, and the second wait returns at once although
// nobody signals again.
TEST(DelayWaiter, TerminateEndsTheWaitAndEveryLaterOne) {
    DelayWaiter waiter;
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(30));
        waiter.Terminate();
    });
    Clock::time_point start = Clock::now();
    EXPECT_EQ(waiter.Wait(60000), DelayWaiter::Outcome::kTerminated);
    EXPECT_LT(MillisecondsSince(start), 1000.0);
    stopper.join();
    EXPECT_TRUE(waiter.Terminated());
    start = Clock::now();
    EXPECT_EQ(waiter.Wait(60000), DelayWaiter::Outcome::kTerminated);
    EXPECT_LT(MillisecondsSince(start), 20.0);
}

TEST(DelayWaiter, StopBeforeTheWaitReturnsAtOnce) {
    DelayWaiter waiter;
    // Unlike Wake, a termination made before the wait begins still counts.
    waiter.Terminate();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waiter.Wait(60000), DelayWaiter::Outcome::kTerminated);
    EXPECT_LT(MillisecondsSince(start), 20.0);
}

TEST(DelayWaiter, ZeroOrLessReturnsAtOnceAndShortWaitsRunOut) {
    DelayWaiter waiter;
    // INT64_MIN is cast so that all elements of the braced list have one type, without which the
    // list's type cannot be deduced. It also checks that the most negative value does not wrap
    // into a long wait.
    for (const std::int64_t ms : {0LL, -1LL, -60000LL, static_cast<long long>(INT64_MIN)}) {
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(waiter.Wait(ms), DelayWaiter::Outcome::kElapsed) << ms;
        EXPECT_LT(MillisecondsSince(start), 20.0) << ms;
    }
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waiter.Wait(40), DelayWaiter::Outcome::kElapsed);
    // Only the lower bound is strict. A busy machine may return late, but a wait must never end
    // early.
    EXPECT_GE(MillisecondsSince(start), 40.0);
}

TEST(DelayWaiter, WakeWithNoWaitInProgressDoesNotShortenTheNext) {
    // A stop request only wakes the delay in progress; an earlier wake is not remembered.
    DelayWaiter waiter;
    waiter.Wake();
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(waiter.Wait(40), DelayWaiter::Outcome::kElapsed);
    EXPECT_GE(MillisecondsSince(start), 40.0);
}

TEST(DelayWaiter, HugeWaitDoesNotOverflowTheClock) {
    DelayWaiter waiter;
    std::thread waker([&] {
        std::this_thread::sleep_for(milliseconds(30));
        waiter.Terminate();
    });
    // Adding INT64_MAX milliseconds to the current time exceeds a 64-bit nanosecond clock. A
    // deadline that wrapped into the past would end the wait as kElapsed at once, before the waker
    // terminates it.
    EXPECT_EQ(waiter.Wait(INT64_MAX), DelayWaiter::Outcome::kTerminated);
    waker.join();
}

TEST(DelayWaiter, WakeWaitAndTerminateRaceWithoutHangOrFault) {
    // One thread wakes without pause while this one waits over and over, and a third thread
    // terminates in the middle of it. Every wait must end (woken or run out), the waits must
    // stop once terminated, and no wake may touch anything a wait has given up.
    DelayWaiter waiter;
    std::atomic<bool> done{false};
    std::atomic<long> wakes{0};
    std::thread waker([&] {
        while (!done) {
            waiter.Wake();
            ++wakes;
        }
    });
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(300));
        waiter.Terminate();
    });
    int waits = 0, woken = 0;
    const Clock::time_point start = Clock::now();
    for (;;) {
        // Even rounds wait 1 ms, so they can run out and race with a wake at that moment. Odd
        // rounds wait 60000 ms, so they end in time only if no wake is lost.
        const DelayWaiter::Outcome outcome = waiter.Wait(waits % 2 == 0 ? 1 : 60000);
        ++waits;
        // Leaves after the count was raised, so waits includes the terminated one and waits - 1 is
        // the number that ended otherwise.
        if (outcome == DelayWaiter::Outcome::kTerminated) break;
        if (outcome == DelayWaiter::Outcome::kWoken) ++woken;
    }
    const double elapsed = MillisecondsSince(start);
    // Set only after the loop, so the waker is still calling Wake while the termination takes
    // effect.
    done = true;
    waker.join();
    stopper.join();
    EXPECT_LT(elapsed, 10000.0);
    // The 60000 ms waits can only have ended by a wake.
    EXPECT_GE(woken, (waits - 1) / 2);
    EXPECT_GT(waits, 100);
    EXPECT_EQ(waiter.Wait(60000), DelayWaiter::Outcome::kTerminated);
    std::cout << "[ stress   ] " << waits << " waits in " << elapsed << " ms, " << woken
              << " woken, " << wakes.load() << " wakes\n";
}

}  // namespace
}  // namespace kolvane
