// ShowMessage in a run: the runner shows the box through its user interface (an information
// box with an OK button) and the script goes on only after the box has been answered.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "tests/global_unit_for_tests.h"
#include "runner/kolvane_runner.h"
#include "util/charset.h"

namespace kolvane {
namespace {

// Records boxes and log lines in the order they arrive.
class BoxRecordingUserInterface : public UserInterface {
  public:
    void Log(std::u16string_view message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("log " + TextToUtf8(message));
    }
    int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back("box " + TextToUtf8(text) + "/" + std::to_string(kindCode) + "/" +
                          std::to_string(buttonsCode));
        return static_cast<int>(MessageButton::kOk);
    }
    std::optional<std::u16string> InputBox(const InputRequest&) override { return {}; }
    void RunEnded() override {}
    std::u16string EditorFileName() override { return u""; }
    void RequestClose() override {}

    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> events_;
};

TEST(RunnerShowMessage, ShowsAnOkBoxThroughTheUserInterfaceBeforeTheScriptGoesOn) {
    PrepareGlobalUnitForTests();
    BoxRecordingUserInterface ui;
    TKolvane runner(u"lg(\"before\"); ShowMessage(\"hello\"); lg(\"after\");");
    runner.SetUserInterface(&ui);
    runner.Start();
    runner.WaitFor();
    EXPECT_EQ(runner.Outcome(), TKolvane::RunOutcome::kEnded);
    EXPECT_EQ(ui.Events(), (std::vector<std::string>{"log before", "box hello/0/0", "log after"}));
}

}  // namespace
}  // namespace kolvane
