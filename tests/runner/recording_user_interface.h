// A user interface for runner tests that records what reaches it; thread-safe, so the runner
// may call it directly. Boxes answer what the test sets.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runner/user_interface.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane::testing {

class RecordingUserInterface : public UserInterface {
  public:
    void Log(std::u16string_view message) override {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(TextToUtf8(message));
        changed_.notify_all();
    }
    int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (failBoxes_) Raise("EUserInterface", "the box could not be shown");
        boxes_.push_back(TextToUtf8(text) + "/" + std::to_string(kindCode) + "/" +
                         std::to_string(buttonsCode));
        return boxAnswer_;
    }
    std::optional<std::u16string> InputBox(const InputRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        boxes_.push_back(
            TextToUtf8(request.title + u"|" + request.prompt + u"|" + request.defaultText));
        return inputAnswer_;
    }
    void RunEnded() override {
        if (onRunEnded_) onRunEnded_();
        std::lock_guard<std::mutex> lock(mutex_);
        ++runEnded_;
        linesAtEnd_ = lines_.size();
        changed_.notify_all();
    }
    std::u16string EditorFileName() override { return u""; }
    void RequestClose() override {}

    // Called first by RunEnded, on the runner thread (what the window does at the end).
    std::function<void()> onRunEnded_;

    // Waits until a line equal to [line] has been logged; false after [timeout].
    bool WaitForLine(const std::string& line, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            for (const std::string& l : lines_)
                if (l == line) return true;
            return false;
        });
    }
    // Waits for the end notification; false after [timeout].
    bool WaitForEnd(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return runEnded_ > 0; });
    }

    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<std::string> boxes_;
    int boxAnswer_ = 1;
    std::optional<std::u16string> inputAnswer_;
    bool failBoxes_ = false;
    int runEnded_ = 0;
    std::size_t linesAtEnd_ = 0;
};

}  // namespace kolvane::testing
