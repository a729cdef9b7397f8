// The terminal in place of the window: kolvane-run's implementation of the UserInterface.
//
// Log lines go to standard output in UTF-8, "yyyy-mm-dd hh:mm:ss MESSAGE" (or the message alone
// in bare mode), flushed line by line so that a pipe sees them as they come. Message and input
// boxes are asked on the terminal when standard input is one; otherwise the box's text goes to
// standard error and the box answers by itself: a message box its first button, an input box
// its default text. The streams are injected, so tests can drive every path.
#pragma once

#include <atomic>
#include <functional>
#include <istream>
#include <mutex>
#include <ostream>
#include <string>

#include "runner/user_interface.h"

namespace kolvane {

struct TerminalOptions {
    bool bare = false;                 // log lines without their time stamp
    bool interactive = false;          // ask boxes on the terminal (standard input is a terminal)
    std::u16string scriptFileName;     // what EditorFileName answers
    std::function<void()> onRunEnded;  // called by RunEnded, when set
    std::function<void()> onClose;     // called by RequestClose, when set
    // When not -1, answers are read from this descriptor (standard input's, 0) instead of the
    // injected stream, so that CancelPrompts can end a prompt waiting for them.
    int inputDescriptor = -1;
};

class TerminalProgressLine;

class TerminalUserInterface : public UserInterface {
  public:
    // [out] takes the log lines; [err] the boxes' texts and prompts; [in] the answers.
    TerminalUserInterface(std::ostream& out, std::ostream& err, std::istream& in,
                          TerminalOptions options);

    // Whether standard input is a terminal.
    static bool StandardInputIsTerminal();

    void Log(std::u16string_view message) override;
    int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) override;
    std::optional<std::u16string> InputBox(const InputRequest& request) override;
    void RunEnded() override;
    std::u16string EditorFileName() override;
    void RequestClose() override;

    // The progress line on the terminal, erased before every line and prompt written and
    // finished when the run ends; nullptr for none.
    void SetProgressLine(TerminalProgressLine* line) { progressLine_ = line; }

    // Whether RequestClose has been called.
    bool CloseRequested() const;

    // Ends the prompt waiting for an answer, and every later one, as if input had ended (an
    // input box is cancelled, a message box closed). Any thread may call it: a stop request
    // must not wait for the user. Works with an input descriptor.
    void CancelPrompts();
    ~TerminalUserInterface() override;

  private:
    // Erases the progress line and keeps it away until the lock is released (an empty lock
    // without one).
    std::unique_lock<std::mutex> HoldProgressLine();
    int AskMessageBox(std::u16string_view text, MessageBoxKind kind,
                      const std::vector<MessageButton>& buttons);
    std::optional<std::u16string> AskInputBox(const InputRequest& request);
    // Reads one answer line; false at the end of input or when the prompts are cancelled.
    bool ReadAnswer(std::u16string& answer);
    // Reads one line from the input descriptor, waking for CancelPrompts.
    bool ReadDescriptorLine(std::string& line);

    std::ostream& out_;
    std::ostream& err_;
    std::istream& in_;
    TerminalOptions options_;
    TerminalProgressLine* progressLine_ = nullptr;
    mutable std::mutex mutex_;
    bool closeRequested_ = false;
    std::atomic<bool> promptsCancelled_{false};
    int wakeRead_ = -1;  // a pipe CancelPrompts writes to, to wake a waiting read
    int wakeWrite_ = -1;
};

}  // namespace kolvane
