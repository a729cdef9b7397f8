// Big5 pages to simplified Chinese: decoding, the GBK filter and the traditional-to-simplified
// mapping.
#include "util/big5.h"

#include <gtest/gtest.h>

#include "util/charset.h"

namespace kolvane {
namespace {

TEST(Big5, ConvertsToSimplified) {
    struct Case {
        std::string big5;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"plain ASCII <b>", u"plain ASCII <b>"},
        {"\xA4\xA4\xA4\xE5", u"\u4E2D\u6587"},                // 中文 is the same in both
        {"\xC1\x63\xC5\xE9", u"\u7E41\u4F53"},                // 繁體 -> 繁体
        {"\xB0\xEA\xBE\xC7", u"\u56FD\u5B66"},                // 國學 -> 国学
        {"<p>\xA5\x78\xC6\x57</p>", u"<p>\u53F0\u6E7E</p>"},  // 台灣 -> 台湾
        {"x\xA1\x45y", u"x?y"},  // U+2027, which GBK cannot hold, becomes "?"
    };
    for (const auto& c : cases)
        EXPECT_EQ(Big5ToSimplified(c.big5), c.expected) << TextToUtf8(c.expected);
}

}  // namespace
}  // namespace kolvane
