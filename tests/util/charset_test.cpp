// Code-page conversions: the ANSI page, names, and round trips through ICU's converters.
#include "util/charset.h"

#include <gtest/gtest.h>

namespace kolvane {
namespace {

TEST(Charset, NamesResolveToCodePages) {
    struct Case {
        const char* name;
        std::optional<CodePage> expected;
    } cases[] = {{"GBK", kCodePageGbk},       {"gb2312", kCodePageGbk},   {"utf-8", kCodePageUtf8},
                 {" UTF8 ", kCodePageUtf8},   {"Big5", kCodePageBig5},    {"936", kCodePageGbk},
                 {"iso-8859-1", kCodePageLatin1}, {"klingon", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(CodePageFromName(c.name), c.expected) << c.name;
}

TEST(Charset, GbkAndBig5RoundTrip) {
    const std::u16string zhong = u"中文abc";
    EXPECT_EQ(EncodeText(zhong, kCodePageGbk), "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(DecodeBytes("\xD6\xD0\xCE\xC4" "abc", kCodePageGbk), zhong);
    EXPECT_EQ(DecodeBytes("\xA4\xA4\xA4\xE5", kCodePageBig5), u"中文");
}

TEST(Charset, UnrepresentableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(EncodeText(u"a\u00e9b", kCodePageGbk).substr(0, 1), "a");
    EXPECT_EQ(EncodeText(u"x\U0001F600y", kCodePageGbk), "x?y");
    EXPECT_EQ(EncodeText(u"\u4e2d", kCodePageLatin1), "?");
}

TEST(Charset, Utf8AndUtf16) {
    EXPECT_EQ(TextToUtf8(u"中"), "\xE4\xB8\xAD");
    EXPECT_EQ(Utf8ToText("\xE4\xB8\xAD"), u"中");
    EXPECT_EQ(Utf8ToText("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD"));
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
    EXPECT_EQ(EncodeText(u"ab", kCodePageUtf16LE), std::string("a\0b\0", 4));
    EXPECT_EQ(DecodeBytes(std::string("\0a\0b", 4), kCodePageUtf16BE), u"ab");
}

TEST(Charset, AnsiCodePageCanBeReplaced) {
    const CodePage saved = AnsiCodePage();
    SetAnsiCodePage(kCodePageUtf8);
    EXPECT_EQ(TextToAnsi(u"中"), "\xE4\xB8\xAD");
    SetAnsiCodePage(kCodePageGbk);
    EXPECT_EQ(TextToAnsi(u"中"), "\xD6\xD0");
    SetAnsiCodePage(saved);
}

}  // namespace
}  // namespace kolvane
