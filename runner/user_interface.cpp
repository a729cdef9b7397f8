// The code tables of message boxes and the split of an input request.
#include "runner/user_interface.h"

#include <algorithm>

namespace kolvane {

// Maps the integer codes of a script's message box to enum values and cuts an input request into
// its three texts. The functions share no state and can be called in any order. A code outside the
// tables is no error: it falls back to the information kind or to a lone OK button.
MessageBoxKind MessageBoxKindFromCode(int kindCode) {
    switch (kindCode) {
        case 1:
            return MessageBoxKind::kError;
        case 2:
            return MessageBoxKind::kWarning;
        default:
            return MessageBoxKind::kInformation;
    }
}

std::vector<MessageButton> MessageButtonsFromCode(int buttonsCode) {
    using enum MessageButton;
    switch (buttonsCode) {
        case 1:
            return {kOk, kCancel};
        case 2:
            return {kAbort, kRetry, kIgnore};
        case 3:
            return {kYes, kNo, kCancel};
        case 4:
            return {kYes, kNo};
        case 5:
            return {kRetry, kCancel};
        default:
            return {kOk};
    }
}

std::u16string_view MessageButtonName(MessageButton button) {
    switch (button) {
        case MessageButton::kOk:
            return u"OK";
        case MessageButton::kCancel:
            return u"Cancel";
        case MessageButton::kAbort:
            return u"Abort";
        case MessageButton::kRetry:
            return u"Retry";
        case MessageButton::kIgnore:
            return u"Ignore";
        case MessageButton::kYes:
            return u"Yes";
        case MessageButton::kNo:
            return u"No";
    }
    // Reached only by a value outside the enumerators, such as an unchecked integer cast to
    // MessageButton.
    return u"";
}

InputRequest SplitInputRequest(std::u16string_view request) {
    std::u16string parts[3];
    size_t start = 0;
    for (std::u16string& part : parts) {
        // A start equal to the size still passes and gives an empty part; one beyond it would make
        // substr throw.
        if (start > request.size()) break;
        // Without a further separator find returns npos, which min cuts to the size. For "T",
        // U+0000, "P" the ends are 1 and 3; start then becomes 4, past size 3, and the third part
        // stays empty.
        const size_t end = std::min(request.find(u'\0', start), request.size());
        part = request.substr(start, end - start);
        start = end + 1;
    }
    return {std::move(parts[0]), std::move(parts[1]), std::move(parts[2])};
}

}  // namespace kolvane
