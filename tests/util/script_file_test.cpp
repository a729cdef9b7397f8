// Script files: encoding detection on reading, the encoding kept on saving, and CR LF joining.
#include "util/script_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/util/run_tool.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Runs a test body with GBK as the ANSI code page and puts the previous one back.
class ScriptFileTest : public ::testing::Test {
  protected:
    // The ANSI code page belongs to the whole process, so the old one is read before the switch;
    // read afterwards it would be GBK itself, and TearDown would leave GBK set for the tests that
    // follow.
    void SetUp() override {
        saved_ = AnsiCodePage();
        SetAnsiCodePage(kCodePageGbk);
    }
    // Runs after a failed assertion too, so a test body may change the page again without
    // restoring it.
    void TearDown() override { SetAnsiCodePage(saved_); }

  private:
    CodePage saved_ = kCodePageGbk;
};

// Returns the raw bytes, so that marks and line ends can be compared. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TEST_F(ScriptFileTest, DecodesByMarkThenUtf8ThenAnsi) {
    struct Case {
        const char* name;
        // Cases holding a NUL byte pass their length, because a plain literal would end at the
        // first NUL. Some literals are split after a hex escape, since a following "a" or "b"
        // would be read as one more hex digit.
        std::string bytes;
        std::u16string text;
        ScriptEncoding encoding;
    } cases[] = {
        {"empty", "", u"", ScriptEncoding::kAnsi},
        {"ascii", "lg(1);\r\n", u"lg(1);\r\n", ScriptEncoding::kAnsi},
        {"gbk", "lg(\"\xD6\xD0\xCE\xC4\");", u"lg(\"中文\");", ScriptEncoding::kAnsi},
        {"utf-8 without mark", "lg(\"\xE4\xB8\xAD\");", u"lg(\"中\");", ScriptEncoding::kUtf8},
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "a\xE4\xB8\xAD",
         u"a中", ScriptEncoding::kUtf8Mark},
        {"utf-8 mark only", "\xEF\xBB\xBF", u"", ScriptEncoding::kUtf8Mark},
        {"utf-16 le",
         std::string("\xFF\xFE"
                     "a\0\x2D\x4E",
                     6),
         u"a中", ScriptEncoding::kUtf16LE},
        {"utf-16 be", std::string("\xFE\xFF\0a\x4E\x2D", 6), u"a中", ScriptEncoding::kUtf16BE},
        {"utf-16 le odd byte",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         u"a\uFFFD", ScriptEncoding::kUtf16LE},
        // Truncated UTF-8 is not valid UTF-8, so the ANSI code page reads it: E4 B8 is GBK.
        {"broken utf-8", "\xE4\xB8", u"\u6D93", ScriptEncoding::kAnsi},
    };
    // Pure ASCII is valid in both UTF-8 and GBK and is reported as kAnsi; kUtf8 needs a valid
    // sequence beyond ASCII. In the gbk case D6 opens a two-byte UTF-8 sequence but D0 cannot
    // continue it, so the bytes go to the code page. With an odd byte count the last byte, here
    // 62, becomes U+FFFD.
    for (const Case& c : cases) {
        const ScriptText script = DecodeScriptBytes(c.bytes);
        EXPECT_EQ(script.text, c.text) << c.name;
        EXPECT_EQ(script.encoding, c.encoding) << c.name;
    }
}

TEST_F(ScriptFileTest, SavingKeepsTheEncodingAndLosesNothing) {
    struct Case {
        const char* name;
        std::u16string text;
        ScriptEncoding readIn;
        // Differs from readIn in one case only: GBK has no code for the emoji, so ANSI text moves
        // to UTF-8 with a mark instead of losing a character.
        ScriptEncoding savedIn;
        std::string bytes;
    } cases[] = {
        {"ansi stays ansi", u"中a", ScriptEncoding::kAnsi, ScriptEncoding::kAnsi,
         "\xD6\xD0"
         "a"},
        {"ansi that gbk cannot hold", u"é😀", ScriptEncoding::kAnsi, ScriptEncoding::kUtf8Mark,
         "\xEF\xBB\xBF\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf-8 stays without mark", u"é", ScriptEncoding::kUtf8, ScriptEncoding::kUtf8,
         "\xC3\xA9"},
        {"utf-8 keeps its mark", u"a", ScriptEncoding::kUtf8Mark, ScriptEncoding::kUtf8Mark,
         "\xEF\xBB\xBF"
         "a"},
        {"utf-16 le", u"a中", ScriptEncoding::kUtf16LE, ScriptEncoding::kUtf16LE,
         std::string("\xFF\xFE"
                     "a\0\x2D\x4E",
                     6)},
        {"utf-16 be", u"a中", ScriptEncoding::kUtf16BE, ScriptEncoding::kUtf16BE,
         std::string("\xFE\xFF\0a\x4E\x2D", 6)},
    };
    // Starts with 43 bytes and the first case saves 3, so a save that did not cut the file would
    // leave old bytes behind and fail the byte comparison.
    testing::TempFile file("saved.kvn", "old content that is longer than the new one");
    for (const Case& c : cases) {
        EXPECT_EQ(SaveScriptFile(file.Path(), {c.text, c.readIn}), c.savedIn) << c.name;
        EXPECT_EQ(ReadBytes(file.Path()), c.bytes) << c.name;
        // The unmarked C3 A9 would also pass as a GBK pair; it comes back as U+00E9 because UTF-8
        // is tried before the code page.
        const ScriptText back = ReadScriptFile(file.Path());
        EXPECT_EQ(back.text, c.text) << c.name;
    }
}

TEST_F(ScriptFileTest, NewTextIsAnsiUnlessTheCodePageCannotHoldIt) {
    EXPECT_EQ(EncodingForNewText(u""), ScriptEncoding::kAnsi);
    EXPECT_EQ(EncodingForNewText(u"lg('中文');"), ScriptEncoding::kAnsi);
    EXPECT_EQ(EncodingForNewText(u"あ"), ScriptEncoding::kAnsi) << "GBK holds kana";
    EXPECT_EQ(EncodingForNewText(u"ā"), ScriptEncoding::kAnsi);
    EXPECT_EQ(EncodingForNewText(u"ą"), ScriptEncoding::kUtf8Mark);
    EXPECT_EQ(EncodingForNewText(u"\U0001F600"), ScriptEncoding::kUtf8Mark);
    // With UTF-8 as the ANSI page the same emoji fits, so the answer follows the current page and
    // not a fixed character set.
    SetAnsiCodePage(kCodePageUtf8);
    EXPECT_EQ(EncodingForNewText(u"\U0001F600"), ScriptEncoding::kAnsi);
}

TEST_F(ScriptFileTest, ReadingWhatIconvWroteInGbk) {
    // A file written by a tool we did not write reads back as the text it encodes.
    testing::TempFile source("utf8.txt", "print(\"简体中文\");\n");
    const std::string gbkPath = source.Path() + ".gbk";
    testing::RunTool("iconv -f UTF-8 -t GBK '" + source.Path() + "' > '" + gbkPath + "'");
    const ScriptText script = ReadScriptFile(gbkPath);
    // TempFile removes only its own path, so the converted copy is removed here, as soon as it has
    // been read.
    std::filesystem::remove(gbkPath);
    EXPECT_EQ(script.text, u"print(\"简体中文\");\n");
    EXPECT_EQ(script.encoding, ScriptEncoding::kAnsi);
}

TEST_F(ScriptFileTest, UnreadableFileRaisesOpenError) {
    try {
        ReadScriptFile("/nonexistent-folder/a.kvn");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EFOpenError");
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test; the system's reason after it is left open.
        EXPECT_EQ(error.Message().rfind("Cannot open file \"/nonexistent-folder/a.kvn\". ", 0), 0u)
            << error.Message();
    }
    EXPECT_THROW(SaveScriptFile("/nonexistent-folder/a.kvn", {u"x", ScriptEncoding::kAnsi}), Error);
}

// A break ends a line and does not open a new one, so "a" and "a\r\n" both give one line. CR LF
// counts as one break, a lone CR or LF as one each: in "\r\r\n" the first CR ends an empty line
// and the CR LF ends a second.
TEST(ScriptLines, SplitAndJoinAsAStringList) {
    struct Case {
        std::u16string text;
        std::vector<std::u16string> lines;
        std::u16string joined;
    } cases[] = {
        {u"", {}, u""},
        {u"a", {u"a"}, u"a\r\n"},
        {u"a\r\n", {u"a"}, u"a\r\n"},
        {u"a\nb", {u"a", u"b"}, u"a\r\nb\r\n"},
        {u"a\rb\r", {u"a", u"b"}, u"a\r\nb\r\n"},
        {u"a\r\n\r\nb", {u"a", u"", u"b"}, u"a\r\n\r\nb\r\n"},
        {u"a\n\r", {u"a", u""}, u"a\r\n\r\n"},
        {u"\n\n", {u"", u""}, u"\r\n\r\n"},
        {u"\r\r\n", {u"", u""}, u"\r\n\r\n"},
        // Only CR and LF break lines; other separators and NUL are characters.
        {u"x\u2028y\u0085z", {u"x\u2028y\u0085z"}, u"x\u2028y\u0085z\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitTextLines(c.text), c.lines);
        EXPECT_EQ(JoinLinesCrLf(c.text), c.joined);
    }
    // The explicit lengths keep the NUL in: 5 units go in, and the result is 8, as LF grows to CR
    // LF and the last line gains its own.
    const std::u16string withNul(u"a\0b\nc", 5);
    EXPECT_EQ(JoinLinesCrLf(withNul), std::u16string(u"a\0b\r\nc\r\n", 8));
}

}  // namespace
}  // namespace kolvane
