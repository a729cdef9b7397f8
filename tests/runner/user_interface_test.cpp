// The message-box code tables and the split of an input request.
#include "runner/user_interface.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

TEST(MessageBoxCodes, KindsAndButtonSets) {
    EXPECT_EQ(MessageBoxKindFromCode(1), MessageBoxKind::kError);
    EXPECT_EQ(MessageBoxKindFromCode(2), MessageBoxKind::kWarning);
    // Code 0 shares the fallback with the unknown codes: anything other than 1 and 2, negative
    // numbers included, gives the information kind.
    for (const int other : {0, 3, -1, 99}) {
        EXPECT_EQ(MessageBoxKindFromCode(other), MessageBoxKind::kInformation) << other;
    }
    using enum MessageButton;
    // The vectors are compared in order, so the order of the buttons is part of the contract.
    // Codes 0, 6 and -4 all give a lone OK, which leaves no code without a button.
    struct Case {
        int code;
        std::vector<MessageButton> buttons;
    } cases[] = {{1, {kOk, kCancel}},
                 {2, {kAbort, kRetry, kIgnore}},
                 {3, {kYes, kNo, kCancel}},
                 {4, {kYes, kNo}},
                 {5, {kRetry, kCancel}},
                 {0, {kOk}},
                 {6, {kOk}},
                 {-4, {kOk}}};
    for (const Case& c : cases) EXPECT_EQ(MessageButtonsFromCode(c.code), c.buttons) << c.code;
}

TEST(MessageBoxCodes, ResultCodesOfTheButtons) {
    using enum MessageButton;
    // The enumerator values are themselves the result codes, so a plain cast to int gives the
    // result. Reordering or renumbering MessageButton would change what a box returns.
    const std::pair<MessageButton, int> results[] = {
        {kOk, 1}, {kCancel, 2}, {kAbort, 3}, {kRetry, 4}, {kIgnore, 5}, {kYes, 6}, {kNo, 7}};
    for (const auto& [button, code] : results) {
        EXPECT_EQ(static_cast<int>(button), code);
        EXPECT_FALSE(MessageButtonName(button).empty());
    }
}

TEST(InputRequest, SplitsAtEachNul) {
    // Requests holding a NUL are built with an explicit length, since a bare literal would end at
    // its first NUL: the five units T, NUL, P, NUL, D would shrink to T alone.
    struct Case {
        std::u16string request;
        InputRequest expected;
    } cases[] = {
        {std::u16string(u"T\0P\0D", 5), {u"T", u"P", u"D"}},
        {std::u16string(u"T\0P\0", 4), {u"T", u"P", u""}},
        {std::u16string(u"\0\0", 2), {u"", u"", u""}},
        {u"only title", {u"only title", u"", u""}},
        // A NUL inside a part splits there; parts after the third are dropped.
        {std::u16string(u"a\0b\0c\0d", 7), {u"a", u"b", u"c"}},
    };
    for (const Case& c : cases) {
        const InputRequest request = SplitInputRequest(c.request);
        EXPECT_EQ(request.title, c.expected.title);
        EXPECT_EQ(request.prompt, c.expected.prompt);
        EXPECT_EQ(request.defaultText, c.expected.defaultText);
    }
}

}  // namespace
}  // namespace kolvane
