// The one interface through which the runner and the global functions reach the user interface.
//
// The window implements it on its UI thread, kolvane-run on the terminal. Every call blocks: it
// returns when the user interface has done the work (the line is shown, the box answered), so
// log lines appear in the order the script wrote them. An error raised by the user-interface
// side comes out of the call on the calling (runner) thread. An implementation whose work must
// run on another thread forwards its calls through a BlockingHandOff (runner/blocking_hand_off.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// The kind of a message box, from the kind code a script passes to alert.
enum class MessageBoxKind { kError, kWarning, kInformation };

// The buttons of a message box; the values are the result codes alert returns.
enum class MessageButton : int {
    kOk = 1,
    kCancel = 2,
    kAbort = 3,
    kRetry = 4,
    kIgnore = 5,
    kYes = 6,
    kNo = 7,
};

// The kind a kind code stands for: 1 error, 2 warning, any other information.
MessageBoxKind MessageBoxKindFromCode(int kindCode);

// The buttons a buttons code stands for, in the order a box shows them: 1 OK Cancel, 2 Abort
// Retry Ignore, 3 Yes No Cancel, 4 Yes No, 5 Retry Cancel, any other OK.
std::vector<MessageButton> MessageButtonsFromCode(int buttonsCode);

// The English name of [button] ("OK", "Cancel", "Abort", ...).
std::u16string_view MessageButtonName(MessageButton button);

// The three parts of an input request: the title, the prompt and the default answer.
struct InputRequest {
    std::u16string title;
    std::u16string prompt;
    std::u16string defaultText;
};

// Splits the request input hands over (title, prompt and default joined by U+0000) at each
// U+0000 and takes the first three parts; a missing part is empty.
InputRequest SplitInputRequest(std::u16string_view request);

class UserInterface {
  public:
    virtual ~UserInterface() = default;

    // Writes one log line holding [message] as it is, line breaks inside it included.
    virtual void Log(std::u16string_view message) = 0;

    // Shows a modal message box with [text]; [kindCode] and [buttonsCode] are alert's codes.
    // Returns the result code of the button that closed it (MessageButton).
    virtual int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) = 0;

    // Shows a single-line input box; returns the entered text after OK, nothing after Cancel
    // or closing.
    virtual std::optional<std::u16string> InputBox(const InputRequest& request) = 0;

    // Tells the user interface that the run's work has ended (the window logs the run time and
    // resets its Run button).
    virtual void RunEnded() = 0;

    // The file name of the script the editor shows; empty for a script never saved.
    virtual std::u16string EditorFileName() = 0;

    // Asks the user interface to close, which ends the program; returns once it has handled
    // the request.
    virtual void RequestClose() = 0;
};

}  // namespace kolvane
