// The regular expressions inside a run: a stop request ends a long RegPick loop at once, and
// the objects a script makes and never frees are freed with the run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/object_handles.h"
#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/runner/recording_user_interface.h"

namespace kolvane {
namespace {

using testing::RecordingUserInterface;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

class RegexRunTest : public ::testing::Test {
  protected:
    void SetUp() override { PrepareGlobalUnitForTests(); }
};

// Runs [script] until it logs [line], waits [wait], stops it and gives the time from the stop to
// the run's end; checks that the stop ended it and that nothing after [line] was logged.
std::chrono::microseconds StopLatency(const std::u16string& script, const char* line,
                                      milliseconds wait) {
    RecordingUserInterface ui;
    TKolvane runner(script);
    runner.SetUserInterface(&ui);
    runner.Start();
    EXPECT_TRUE(ui.WaitForLine(line, milliseconds(60000)));
    std::this_thread::sleep_for(wait);
    const auto stopAt = Clock::now();
    runner.Stop();
    EXPECT_TRUE(ui.WaitForEnd(milliseconds(60000)));
    const auto latency =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopAt);
    runner.WaitFor();
    EXPECT_EQ(ui.Lines(), (std::vector<std::string>{line}));
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    return latency;
}

TEST_F(RegexRunTest, StopEndsALongRegPickLoopWithin100Milliseconds) {
    // About a million matches, each callback doing a little work: seconds of picking.
    const auto latency = StopLatency(
        u"var s = \"12,\"; for (var i = 0; i < 20; i++) s = s + s;\n"
        u"var n = 0;\n"
        u"function onNumber(r, text) { n = n + 1; if (n == 1000) lg(\"picking\");\n"
        u"  for (var k = 0; k < 20; k++) {} }\n"
        u"RegPick(\"onNumber\", s, \"\\d+\");\n"
        u"lg(\"after\");\n",
        "picking", milliseconds(0));
    std::printf("[ latency  ] RegPick ended %.3f ms after Stop\n", latency.count() / 1000.0);
    EXPECT_LT(latency, milliseconds(100));
}

TEST_F(RegexRunTest, StopEndsALongSearchOrReplaceWithinASecond) {
    struct Case {
        const char* what;
        std::u16string script;  // logs "go" just before the long call
    } cases[] = {
        // Every attempt runs over the rest of a 64 KB word: many seconds of searching.
        {"RegMatch",
         u"var s = \"a\"; for (var i = 0; i < 16; i++) s = s + s; s = s + \"g\";\n"
         u"lg(\"go\"); var r = RegMatch(s, \"(\\w|-)+(\\.jpg|\\.png)\", 0);\n"
         u"lg(\"after\");\n"},
        // 16 Mi matches, each cheap: seconds of replacing (the conversions of the texts before
        // and after it are not counted).
        {"RegReplace",
         u"var s = \"a\"; for (var i = 0; i < 24; i++) s = s + s;\n"
         u"lg(\"go\"); var r = RegReplace(s, \"a\", \"b\"); lg(\"after\");\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto latency = StopLatency(c.script, "go", milliseconds(300));
        std::printf("[ latency  ] %s ended %.3f ms after Stop\n", c.what, latency.count() / 1000.0);
        EXPECT_LT(latency, milliseconds(1000));
    }
}

TEST_F(RegexRunTest, ObjectsTheScriptKeepsAreFreedWithTheRun) {
    const std::size_t before = ObjectHandles::Instance().LiveCount();
    RecordingUserInterface ui;
    {
        TKolvane runner(
            u"var a = CreateReg(\"a\", \"abc\"); var b = new TRegExp(\"b\", \"abc\");\n"
            u"var c = CreateReg(\"c\", \"abc\"); c.Free;\n"
            u"lg(a.Match(\"xa\")); lg(b.MatchCount); lg(_RegExp.FoundMatch);\n");
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        EXPECT_EQ(ui.Lines(), (std::vector<std::string>{"True", "1", "False"}));
    }
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
}

}  // namespace
}  // namespace kolvane
