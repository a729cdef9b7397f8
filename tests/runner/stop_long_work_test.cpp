// A stop ends long built-in work (sorting millions of lines, filling a sorted list) at once:
// the run ends as a stop does, without a message and without the statements after it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/global_unit_for_tests.h"
#include "runner/kolvane_runner.h"
#include "tests/runner/recording_user_interface.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::RecordingUserInterface;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Doublings of the two-line text: 2^19 lines, or 2^17 under the sanitizers, whose
// instrumented sort is many times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kDoublings = "16";
#else
constexpr const char* kDoublings = "18";
#endif

// 2^(kDoublings + 1) lines with a long common start (so that comparing them takes a while)
// built by doubling, then [work] on the list l; "go" is logged just before the long part.
std::string LongWork(const char* work) {
    return std::string(
               "var nl = Chr(13) + Chr(10); "
               "var p = \"x\"; for (var i = 0; i < 6; i++) p += p; "
               "var t = p + \"b\" + nl + p + \"a\" + nl; "
               "for (var k = 0; k < ") +
           kDoublings + "; k++) t += t; var l = new TStringList; " + work + " lg(\"done\");";
}

TEST(StopLongWork, StopEndsSortingFillingASortedListAndLoadingAFileAtOnce) {
    PrepareGlobalUnitForTests();
    const std::string file = ::testing::TempDir() + "stop_long_work.txt";
    const std::string load = "var f = new TStringList; f.Text = t; f.SaveToFile(\"" + file +
                             "\"); f.Free; l.Duplicates = dupAccept; l.Sorted = true; "
                             "lg(\"go\"); l.LoadFromFile(\"" +
                             file + "\");";
    const char* sort = "l.Text = t; lg(\"go\"); l.Sort();";
    const char* sortedText = "l.Duplicates = dupAccept; l.Sorted = true; lg(\"go\"); l.Text = t;";
    for (const char* work : {sort, sortedText, load.c_str()}) {
        // How long the whole work takes when nothing stops it.
        RecordingUserInterface fullUi;
        TKolvane full(Utf8ToText(LongWork(work)));
        full.SetUserInterface(&fullUi);
        full.Start();
        ASSERT_TRUE(fullUi.WaitForLine("go", milliseconds(60000))) << work;
        const auto goAt = Clock::now();
        ASSERT_TRUE(fullUi.WaitForEnd(milliseconds(60000))) << work;
        const auto whole = Clock::now() - goAt;
        full.WaitFor();
        EXPECT_EQ(fullUi.Lines(), (std::vector<std::string>{"go", "done"})) << work;

        RecordingUserInterface ui;
        TKolvane runner(Utf8ToText(LongWork(work)));
        runner.SetUserInterface(&ui);
        runner.Start();
        ASSERT_TRUE(ui.WaitForLine("go", milliseconds(60000))) << work;
        std::this_thread::sleep_for(milliseconds(20));
        const auto stopAt = Clock::now();
        runner.Stop();
        ASSERT_TRUE(ui.WaitForEnd(milliseconds(60000))) << work;
        const auto latency = Clock::now() - stopAt;
        runner.WaitFor();
        const auto toMs = [](auto span) {
            return std::chrono::duration<double, std::milli>(span).count();
        };
        std::printf("[ latency  ] %s: whole %.1f ms, stopped after %.1f ms\n", work, toMs(whole),
                    toMs(latency));
        // Generous on a loaded machine; the run ends well before the work would have.
        EXPECT_LT(latency, milliseconds(1000)) << work;
        // The stop, not the work's end, ended the run.
        EXPECT_LT(latency * 4, whole) << work;
        EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"go"})) << work;
        EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded) << work;
    }
    std::remove(file.c_str());
}


TEST(StopLongWork, StopDuringCompilationEndsItAndNothingRuns) {
    PrepareGlobalUnitForTests();
    // 200,000 lines: compiling takes far longer than the moment the stop comes after.
    std::string source = "lg(\"ran\");\r\n";
    for (int line = 0; line < 200000; ++line) {
        source += "var v" + std::to_string(line) + " = 1 + 2;\r\n";
    }
    RecordingUserInterface ui;
    TKolvane runner(Utf8ToText(source));
    runner.SetUserInterface(&ui);
    runner.Start();
    std::this_thread::sleep_for(milliseconds(100));
    const auto stopAt = Clock::now();
    runner.Stop();
    ASSERT_TRUE(ui.WaitForEnd(milliseconds(60000)));
    const auto latency = Clock::now() - stopAt;
    runner.WaitFor();
    std::printf("[ latency  ] compilation stopped after %.1f ms\n",
                std::chrono::duration<double, std::milli>(latency).count());
    EXPECT_LT(latency, milliseconds(1000));
    EXPECT_TRUE(ui.Lines().empty()) << ui.Lines().front();
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
}

}  // namespace
}  // namespace kolvane
