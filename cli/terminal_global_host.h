// kolvane-run's host of the global functions: apppath follows the script file, and Close stops
// the run, after which the program ends with status 0 as after any stopped run.
#pragma once

#include <filesystem>
#include <string>

#include "cli/terminal_user_interface.h"
#include "hostlib/global/global_host.h"
#include "runner/kolvane_runner.h"
#include "util/charset.h"

namespace kolvane {

class TerminalGlobalHost final : public GlobalHost {
  public:
    // [scriptPath] is the script's path as given ("-" or empty for standard input).
    TerminalGlobalHost(TerminalUserInterface& terminal, const std::string& scriptPath)
        : terminal_(terminal) {
        if (!scriptPath.empty() && scriptPath != "-") {
            std::error_code error;
            const std::filesystem::path full = std::filesystem::absolute(scriptPath, error);
            fileName_ = Utf8ToText(error ? scriptPath : full.string());
        }
    }

    // The run Close stops; set once the runner exists.
    void SetRunner(TKolvane* runner) { runner_ = runner; }

    std::u16string EditorFileName() override { return fileName_; }

    void StopRunAndClose() override {
        if (runner_ != nullptr) runner_->Stop();
        terminal_.RequestClose();
    }

  private:
    TerminalUserInterface& terminal_;
    std::u16string fileName_;  // absolute, so apppath sees a full path
    TKolvane* runner_ = nullptr;
};

}  // namespace kolvane
