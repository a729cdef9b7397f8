// FormatMaskText: mask characters, the literal-saving and blank fields, case conversion and how
// short and long values are fitted.
#include "library/mask_text.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/charset.h"

namespace kolvane {
namespace {

TEST(MaskText, FormatMaskText) {
    struct Case {
        const char* mask;
        const char* value;
        const char* expected;
    };
    const std::vector<Case> cases = {
        // Literals not in the value: the value fills the input positions in order.
        {"000-0000;0;_", "5551234", "555-1234"},
        {"(000) 000-0000;0; ", "5551234567", "(555) 123-4567"},
        {"000-0000;0;_", "555", "555-____"},
        {"00;0;_", "12345", "12"},
        {"!000-0000;0;_", "1234", "___-1234"},  // "!": short values align right
        {"!00;0;_", "12345", "45"},
        // ":" and "/" are the time and date separators; "_" a blank; "\" makes a literal.
        {"00:00;0;_", "1230", "12:30"},
        {"99/99/0000;0;_", "12312024", "12-31-2024"},
        {"_00;0;_", "12", " 12"},
        {"\\A\\000;0;_", "12", "A012"},
        {"0年00月;0;_", "512", "5年12月"},
        // The blank character: the third field, "_" when missing.
        {"000;0;*", "7", "7**"},
        {"000;0", "7", "7__"},
        {"000", "7", "7__"},
        // Case conversion: ">" upper, "<" lower, "<>" none; mask letters L l A a C c 9 #.
        {">LL<ll;0;_", "abCD", "ABcd"},
        {">L<>l;0;_", "ab", "Ab"},
        {">AaCc9#;0;_", "x1y2-+", "X1Y2-+"},
        // Literals in the value (the default): each run is filled up to its literal.
        {"00-00;1;_", "12-34", "12-34"},
        {"00-00;1;_", "12-5", "12-5_"},
        {"00-00;1;_", "1-5", "1_-5_"},
        {"00-00", "1234", "12-34"},  // a value without its literals still fills the runs
        {"!99-99;1;_", "1-5", "_1-_5"},
        {"(000) 000;1;_", "(12) 345", "(12_) 345"},
        // Surrogate pairs and other text pass through as they are.
        {"CCC;0;_", "a😀", "a😀"},
        {"", "free text", "free text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextToUtf8(FormatMaskText(Utf8ToText(c.mask), Utf8ToText(c.value))), c.expected)
            << c.mask << " / " << c.value;
    }
}

}  // namespace
}  // namespace kolvane
