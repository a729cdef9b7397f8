// The regular expressions inside a run: a stop request ends a long RegPick loop at once, and
// the objects a script makes and never frees are freed with the run.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/object_handles.h"
#include "hostlib/global/global_unit.h"
#include "runner/kolvane_runner.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Records log lines and the end notification; the runner calls it directly.
class LineRecorder : public UserInterface {
  public:
    void Log(std::u16string_view message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(TextToUtf8(message));
        changed_.notify_all();
    }
    int MessageBox(std::u16string_view, int, int) override { return 1; }
    std::optional<std::u16string> InputBox(const InputRequest&) override { return u""; }
    void RunEnded() override {
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        changed_.notify_all();
    }
    std::u16string EditorFileName() override { return u""; }
    void RequestClose() override {}

    bool WaitFor(const std::function<bool()>& condition, milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, condition);
    }
    bool HasLine(const std::string& line) const {
        for (const std::string& l : lines_)
            if (l == line) return true;
        return false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool ended_ = false;
};

class RegexRunTest : public ::testing::Test {
  protected:
    void SetUp() override { PrepareGlobalUnit(*GlobalUnit()); }
};

TEST_F(RegexRunTest, StopEndsALongRegPickLoopWithin100Milliseconds) {
    // About a million matches, each callback doing a little work: seconds of picking.
    LineRecorder ui;
    TKolvane runner(
        u"var s = \"12,\"; for (var i = 0; i < 20; i++) s = s + s;\n"
        u"var n = 0;\n"
        u"function onNumber(r, text) { n = n + 1; if (n == 1000) lg(\"picking\");\n"
        u"  for (var k = 0; k < 20; k++) {} }\n"
        u"RegPick(\"onNumber\", s, \"\\d+\");\n"
        u"lg(\"after\");\n");
    runner.SetUserInterface(&ui);
    runner.Start();
    ASSERT_TRUE(ui.WaitFor([&] { return ui.HasLine("picking"); }, milliseconds(20000)));
    const auto stopAt = Clock::now();
    runner.Stop();
    ASSERT_TRUE(ui.WaitFor([&] { return ui.ended_; }, milliseconds(20000)));
    const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - stopAt);
    runner.WaitFor();
    std::printf("[ latency  ] RegPick ended %.3f ms after Stop\n", latency.count() / 1000.0);
    EXPECT_LT(latency, milliseconds(100));
    EXPECT_EQ(ui.lines_, (std::vector<std::string>{"picking"}));
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
}

TEST_F(RegexRunTest, ObjectsTheScriptKeepsAreFreedWithTheRun) {
    const std::size_t before = ObjectHandles::Instance().LiveCount();
    LineRecorder ui;
    {
        TKolvane runner(
            u"var a = CreateReg(\"a\", \"abc\"); var b = new TRegExp(\"b\", \"abc\");\n"
            u"var c = CreateReg(\"c\", \"abc\"); c.Free;\n"
            u"lg(a.Match(\"xa\")); lg(b.MatchCount); lg(_RegExp.FoundMatch);\n");
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        EXPECT_EQ(ui.lines_, (std::vector<std::string>{"True", "1", "False"}));
    }
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), before);
}

}  // namespace
}  // namespace kolvane
