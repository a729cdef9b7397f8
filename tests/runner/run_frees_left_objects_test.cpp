// What a run's constructors made and the script never freed is freed when the run ends, so a
// process that runs many scripts does not grow; what a container holds is left to it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "engine/object_handles.h"
#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/runner/recording_user_interface.h"
#include "util/charset.h"

namespace kolvane {
namespace {

using testing::RecordingUserInterface;

class RunFreesLeftObjectsTest : public ::testing::Test {
  protected:
    void SetUp() override { PrepareGlobalUnitForTests(); }

    // Runs [source]; returns its log lines.
    std::vector<std::string> Run(const std::string& source) {
        RecordingUserInterface ui;
        TKolvane runner(Utf8ToText(source));
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded) << source;
        return ui.Lines();
    }
};

// The resident set size of this process in KiB.
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

TEST_F(RunFreesLeftObjectsTest, ObjectsLeftAliveAreFreedAndContainedOnesOnlyOnce) {
    const std::size_t live = ObjectHandles::Instance().LiveCount();
    // Left alive; freed by the script (not freed twice); an XML item moved under another
    // (its parent frees it); a component owned by another (its owner frees it); a document
    // with its root. Everything goes when the run ends.
    Run(R"(
        var kept = TStringList.Create(); kept.Add("x");
        var freed = TStringList.Create(); freed.Free();
        var parent = TfsXMLItem.Create(); var child = TfsXMLItem.Create(); parent.AddItem(child);
        var owner = TComponent.Create(nil); var owned = TComponent.Create(owner);
        var doc = TfsXMLDocument.Create(); doc.Root.Name = "r";
        var early = TComponent.Create(nil); var late = TComponent.Create(early); early.Free();
    )");
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), live);
}

TEST_F(RunFreesLeftObjectsTest, AThousandLeakingRunsLeaveMemoryFlat) {
    const std::string leaky =
        "for (var i = 0; i < 1000; i++) { var sl = TStringList.Create(); "
        "sl.Text = \"a line of some length to make each list weigh a little\"; }";
    const std::size_t live = ObjectHandles::Instance().LiveCount();
    for (int run = 0; run < 100; ++run) Run(leaky);
    const long settled = ResidentKiB();
    for (int run = 0; run < 900; ++run) Run(leaky);
    EXPECT_EQ(ObjectHandles::Instance().LiveCount(), live);
#if !defined(__SANITIZE_ADDRESS__)
    // 900 more runs leaving 1,000 lists each would hold well over 100 MB; the sanitizer's
    // quarantine keeps freed memory resident, so the size is checked without it.
    EXPECT_LT(ResidentKiB() - settled, 8 * 1024) << "grew from " << settled << " KiB";
#endif
}

}  // namespace
}  // namespace kolvane
