// Base64: the standard encoding, the lenient group decoder, and a cross-check against the
// system's base64 tool on generated data.
#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/util/run_tool.h"

namespace kolvane {
namespace {

TEST(Base64, EncodesWithPadding) {
    struct Case {
        std::string data;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"a", u"YQ=="},
        {"ab", u"YWI="},
        {"abc", u"YWJj"},
        {"abcd", u"YWJjZA=="},
        {std::string("\0\xFF\xFE", 3), u"AP/+"},
        {"\xFB\xEF", u"++8="},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64EncodeBytes(c.data), c.expected) << c.data;
}

TEST(Base64, DecodesWholeGroupsUpToTheFirstPad) {
    struct Case {
        const char* text;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"YQ", ""},  // fewer than four characters
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJjZA==", "abcd"},
        {"YWJjYWJj", "abcabc"},
        {"YWJjZ", "abc"},          // trailing incomplete group ignored
        {"YWJjZA==YWJj", "abcd"},  // decoding ends at the first padded group
        {"YQ==YWJj", "a"},
        {"AP/+", std::string("\0\xFF\xFE", 3)},
        // Characters outside the alphabet are not skipped: they count as "A".
        {"YWJj\r\nYWJj", std::string("abc\0\x06\x16", 6)},
        {"=AAA", std::string("\0\0\0", 3)},  // a leading pad only ends a group at c or d
        {"Y=AA", std::string("d\0\0", 3)},   // a pad as b is read as 64
    };
    for (const auto& c : cases) EXPECT_EQ(Base64DecodeText(c.text), c.expected) << c.text;
}

std::string Narrow(const std::u16string& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

TEST(Base64, AgreesWithTheBase64ToolOnRandomData) {
    std::mt19937 random(20261215);
    for (int sample = 0; sample < 40; ++sample) {
        std::string data(std::uniform_int_distribution<int>(0, 700)(random), '\0');
        for (char& byte : data) byte = static_cast<char>(random());
        const testing::TempFile file("base64_sample.bin", data);
        const std::string expected = testing::RunTool("base64 -w0 '" + file.Path() + "'");
        const std::string ours = Narrow(Base64EncodeBytes(data));
        ASSERT_EQ(ours, expected) << "sample " << sample << ", " << data.size() << " bytes";
        EXPECT_EQ(Base64DecodeText(expected), data) << "sample " << sample;
    }
}

}  // namespace
}  // namespace kolvane
