// kolvane-run's terminal user interface: log lines on standard output, boxes on the terminal.
#include "cli/terminal_user_interface.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "cli/terminal_progress_line.h"
#include "runner/run_log.h"
#include "util/charset.h"

namespace kolvane {

namespace {

const char* KindLabel(MessageBoxKind kind) {
    switch (kind) {
        case MessageBoxKind::kError:
            return "[Error] ";
        case MessageBoxKind::kWarning:
            return "[Warning] ";
        case MessageBoxKind::kInformation:
            break;
    }
    return "[Information] ";
}

char16_t AsciiLower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

// The button an answer names: its number in the list, its name or its first letter, ignoring
// case; 0 when it names none.
int ButtonForAnswer(std::u16string_view answer, const std::vector<MessageButton>& buttons) {
    for (size_t i = 0; i < buttons.size(); ++i) {
        const std::u16string_view name = MessageButtonName(buttons[i]);
        const std::string digits = std::to_string(i + 1);
        if (answer == std::u16string(digits.begin(), digits.end()) ||
            EqualsIgnoringCase(answer, name) || EqualsIgnoringCase(answer, name.substr(0, 1)))
            return static_cast<int>(buttons[i]);
    }
    return 0;
}

// What closing a box without an answer gives: Cancel when the box has it, else its first button.
int CloseAnswer(const std::vector<MessageButton>& buttons) {
    for (const MessageButton button : buttons)
        if (button == MessageButton::kCancel) return static_cast<int>(button);
    return static_cast<int>(buttons.front());
}

}  // namespace

TerminalUserInterface::TerminalUserInterface(std::ostream& out, std::ostream& err, std::istream& in,
                                             TerminalOptions options)
    : out_(out), err_(err), in_(in), options_(std::move(options)) {
    if (options_.inputDescriptor < 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
}

TerminalUserInterface::~TerminalUserInterface() {
    if (wakeRead_ >= 0) ::close(wakeRead_);
    if (wakeWrite_ >= 0) ::close(wakeWrite_);
}

void TerminalUserInterface::CancelPrompts() {
    promptsCancelled_.store(true, std::memory_order_release);
    if (wakeWrite_ >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
    }
}

// A CR before the newline (a terminal in raw-ish mode) is dropped.
bool TerminalUserInterface::ReadAnswer(std::u16string& answer) {
    if (promptsCancelled_.load(std::memory_order_acquire)) return false;
    std::string line;
    if (options_.inputDescriptor >= 0 && wakeRead_ >= 0) {
        if (!ReadDescriptorLine(line)) return false;
    } else if (!std::getline(in_, line)) {
        return false;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    answer = Utf8ToText(line);
    return true;
}

// Byte by byte, so nothing after the line is taken from the descriptor; a terminal gives a
// line at a time anyway.
bool TerminalUserInterface::ReadDescriptorLine(std::string& line) {
    pollfd watched[2] = {{options_.inputDescriptor, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    while (true) {
        if (promptsCancelled_.load(std::memory_order_acquire)) return false;
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (watched[1].revents != 0) return false;
        if (watched[0].revents == 0) continue;
        char byte = 0;
        const ssize_t count = ::read(options_.inputDescriptor, &byte, 1);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) return !line.empty();
        if (byte == '\n') return true;
        line.push_back(byte);
    }
}

bool TerminalUserInterface::StandardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

void TerminalUserInterface::Log(std::u16string_view message) {
    std::string line;
    if (!options_.bare) line = FormatLogTime(LocalTimeNow()) + " ";
    line += TextToUtf8(message);
    line += '\n';
    std::lock_guard lock(mutex_);
    const auto progressHeld = HoldProgressLine();
    // Flushed per line: whoever reads the pipe sees each line as the script writes it.
    out_ << line << std::flush;
}

int TerminalUserInterface::MessageBox(std::u16string_view text, int kindCode, int buttonsCode) {
    const std::vector<MessageButton> buttons = MessageButtonsFromCode(buttonsCode);
    std::lock_guard lock(mutex_);
    const auto progressHeld = HoldProgressLine();
    if (options_.interactive) return AskMessageBox(text, MessageBoxKindFromCode(kindCode), buttons);
    err_ << TextToUtf8(text) << '\n' << std::flush;
    return static_cast<int>(buttons.front());
}

int TerminalUserInterface::AskMessageBox(std::u16string_view text, MessageBoxKind kind,
                                         const std::vector<MessageButton>& buttons) {
    err_ << KindLabel(kind) << TextToUtf8(text) << '\n';
    for (size_t i = 0; i < buttons.size(); ++i)
        err_ << (i == 0 ? "" : "  ") << i + 1 << ") " << TextToUtf8(MessageButtonName(buttons[i]));
    err_ << '\n';
    for (;;) {
        err_ << "> " << std::flush;
        std::u16string answer;
        if (!ReadAnswer(answer)) {
            err_ << '\n' << std::flush;
            return CloseAnswer(buttons);
        }
        // Enter alone takes the first button, the one a box has focused.
        if (answer.empty()) return static_cast<int>(buttons.front());
        if (const int result = ButtonForAnswer(answer, buttons); result != 0) return result;
        err_ << "Answer 1 to " << buttons.size() << " or a button's name.\n";
    }
}

std::optional<std::u16string> TerminalUserInterface::InputBox(const InputRequest& request) {
    std::lock_guard lock(mutex_);
    const auto progressHeld = HoldProgressLine();
    if (options_.interactive) return AskInputBox(request);
    if (!request.title.empty()) err_ << TextToUtf8(request.title) << ": ";
    err_ << TextToUtf8(request.prompt) << '\n' << std::flush;
    return request.defaultText;
}

std::optional<std::u16string> TerminalUserInterface::AskInputBox(const InputRequest& request) {
    if (!request.title.empty()) err_ << TextToUtf8(request.title) << '\n';
    err_ << TextToUtf8(request.prompt);
    if (!request.defaultText.empty()) err_ << " [" << TextToUtf8(request.defaultText) << "]";
    err_ << "> " << std::flush;
    std::u16string answer;
    // End of input (Ctrl+D) cancels the box; Enter alone keeps the pre-filled default.
    if (!ReadAnswer(answer)) {
        err_ << '\n' << std::flush;
        return std::nullopt;
    }
    if (answer.empty()) return request.defaultText;
    return answer;
}

std::unique_lock<std::mutex> TerminalUserInterface::HoldProgressLine() {
    if (progressLine_ == nullptr) return {};
    return progressLine_->Hold();
}

void TerminalUserInterface::RunEnded() {
    // The run's output is complete: the line goes before the run-time line and the messages
    // that follow the run.
    if (progressLine_ != nullptr) progressLine_->Finish();
    if (options_.onRunEnded) options_.onRunEnded();
}

std::u16string TerminalUserInterface::EditorFileName() {
    return options_.scriptFileName;
}

void TerminalUserInterface::RequestClose() {
    {
        std::lock_guard lock(mutex_);
        closeRequested_ = true;
    }
    if (options_.onClose) options_.onClose();
}

bool TerminalUserInterface::CloseRequested() const {
    std::lock_guard lock(mutex_);
    return closeRequested_;
}

}  // namespace kolvane
