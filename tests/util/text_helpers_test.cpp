// The small text routines: list lookup, splitting, case-insensitive replacement (including
// upper-casing that changes length), Unix time, the file writer and the program folder.
#include "util/text_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "util/charset.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;

// Returns the index of the first entry that matches in full, or -1. Only A to Z fold: in the third
// case T matches t while both accented letters must be identical. An empty value is an ordinary
// search and finds the empty entry at 4.
TEST(TextHelpers, TextIndexOfIgnoresAsciiCaseOnly) {
    const std::vector<std::u16string> list = {u"Content-Type", u"gzip", u"\u00C9t\u00E9", u"GZIP",
                                              u""};
    struct Case {
        std::u16string value;
        int expected;
    } cases[] = {
        {u"content-type", 0},
        {u"CONTENT-TYPE", 0},
        {u"GZip", 1},  // first match wins
        {u"\u00C9T\u00E9", 2},
        {u"\u00E9t\u00E9", -1},  // no folding beyond ASCII
        {u"", 4},
        {u"gzi", -1},
        {u"content-type ", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(TextIndexOf(c.value, list), c.expected);
    EXPECT_EQ(TextIndexOf(u"a", {}), -1);
}

TEST(TextHelpers, ReplaceTextAll) {
    struct Case {
        std::u16string s, oldText, newText, expected;
    } cases[] = {
        {u"Hello hello HELLO", u"hello", u"x", u"x x x"},
        {u"aaaa", u"aa", u"b", u"bb"},
        {u"aaa", u"AA", u"b", u"ba"},    // left to right, no overlap
        {u"abc", u"b", u"bb", u"abbc"},  // the replacement is not searched again
        {u"abc", u"", u"x", u"abc"},     // an empty Old changes nothing
        {u"", u"a", u"x", u""},
        {u"abc", u"abcd", u"x", u"abc"},
        {u"abc", u"ABC", u"", u""},
        {u"\u00C4rger \u00E4rger", u"\u00E4RGER", u"y", u"y y"},  // beyond ASCII
        {u"I i \u0131", u"i", u"x", u"x x x"},  // root rules in every locale: dotless i is I too
        {u"x\U0001F600y", u"\U0001F600", u"-", u"x-y"},
        // Upper-casing that changes length: positions are those of the original text.
        {u"Stra\u00DFe", u"SS", u"x", u"Straxe"},
        {u"STRASSE strasse", u"\u00DF", u"\u00DF", u"STRA\u00DFE stra\u00DFe"},
        {u"\u00DFabc\u00DF", u"ABC", u"-", u"\u00DF-\u00DF"},
        {u"\u00DF", u"S", u"x", u"\u00DF"},  // half of an expansion is no match
        {u"\uFB03x", u"FFIX", u"y", u"y"},   // U+FB03 "ffi" ligature upper-cases to three units
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceTextAll(c.s, c.oldText, c.newText), c.expected)
            << TextToUtf8(c.s) << " / " << TextToUtf8(c.oldText);
}

TEST(TextHelpers, ReplaceTextWithOptions) {
    struct Case {
        std::u16string s, oldText, newText;
        bool ignoreCase, all;
        std::u16string expected;
    } cases[] = {
        {u"aAa", u"a", u"b", true, true, u"bbb"},
        {u"aAa", u"a", u"b", false, true, u"bAb"},
        {u"aAa", u"a", u"b", true, false, u"bAa"},
        {u"AaA", u"a", u"b", false, false, u"AbA"},
        {u"aaaa", u"aa", u"b", false, true, u"bb"},  // left to right, no overlap
        {u"abc", u"b", u"bb", false, true, u"abbc"},
        {u"abc", u"", u"x", false, true, u"abc"},
        {u"abc", u"x", u"y", false, false, u"abc"},
        {u"Stra\u00DFe strasse", u"SS", u"-", true, false, u"Stra-e strasse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceText(c.s, c.oldText, c.newText, c.ignoreCase, c.all), c.expected)
            << TextToUtf8(c.s) << " / " << TextToUtf8(c.oldText) << " " << c.ignoreCase << c.all;
}

TEST(TextHelpers, TrimTextRemovesSpacesAndControlCharacters) {
    // Units up to U+0020 go from both ends only; the spaces between a and b stay.
    EXPECT_EQ(TrimText(u" \t\r\n a b \x01\x1F "), u"a b");
    // The no-break space and the ideographic space lie above U+0020 and are kept.
    EXPECT_EQ(TrimText(u"\u00A0x\u3000"), u"\u00A0x\u3000");  // only up to the space
    EXPECT_EQ(TrimText(u"   "), u"");
    EXPECT_EQ(TrimText(u""), u"");
}

// The number of pieces is the number of separators found plus one, so empty pieces at the end and
// between neighbours are kept and an empty text gives one empty piece. The search runs left to
// right: in "|||" the first two bars are the separator and the third is a piece. An empty
// separator does not split.
TEST(TextHelpers, SplitToArray) {
    using Pieces = std::vector<std::u16string>;
    struct Case {
        std::u16string s, separator;
        Pieces expected;
    } cases[] = {
        {u"", u"||", {u""}},
        {u"a||b||", u"||", {u"a", u"b", u""}},
        {u"a||||b", u"||", {u"a", u"", u"b"}},
        {u"a|b", u"||", {u"a|b"}},
        {u"|||", u"||", {u"", u"|"}},
        {u"a&b=1&&c", u"&", {u"a", u"b=1", u"", u"c"}},
        {u"aXbxc", u"x", {u"aXb", u"c"}},  // the separator is matched exactly
        {u"abc", u"", {u"abc"}},
        {u"||", u"||", {u"", u""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitToArray(c.s, c.separator), c.expected) << TextToUtf8(c.s);
}

// Day 25569 is 1970-01-01, so the result is (dateTime - 25569) * 86400, rounded: 46006.25 gives
// 20437.25 days, or 1765778400 seconds. Fractions of 1/256 are exact in binary, so 337.5 and
// 1012.5 are true ties and really test the rounding.
TEST(TextHelpers, DateTimeToUnixSeconds) {
    struct Case {
        double dateTime;
        std::int64_t expected;
    } cases[] = {
        {25569.0, 0},
        {25569.5, 43200},
        {25568.0, -86400},
        {0.0, -2209161600},
        {25569.0 + 1.0 / 256, 338},   // 337.5 s: ties go to the even neighbour
        {25569.0 + 3.0 / 256, 1012},  // 1012.5 s
        {25569.0 - 1.0 / 256, -338},
        {46006.25, 1765778400},  // 2025-12-15 06:00
    };
    for (const auto& c : cases) EXPECT_EQ(DateTimeToUnixSeconds(c.dateTime), c.expected);
}

// Converting a double outside the range of int64 is undefined in C++, so the limits must be
// applied before the cast. NaN compares false with both limits and needs an answer of its own, 0.
TEST(TextHelpers, DateTimeToUnixSecondsClampsWhatDoesNotFit) {
    EXPECT_EQ(DateTimeToUnixSeconds(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(DateTimeToUnixSeconds(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(DateTimeToUnixSeconds(std::nan("")), 0);
}

// A fresh folder recorded as the program folder for one test.
class WriteTextFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "kolvane_home_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so pattern holds the real folder name only after
        // this call. If it fails, the test body is skipped.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        SetProgramFolder(Utf8ToText(home_.string()));
    }
    void TearDown() override {
        // The program folder is shared by the whole process, so it must not keep pointing at a
        // folder about to be deleted.
        ResetProgramFolder();
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(home_, ignored);
    }

    // Binary mode keeps line ends as written. A missing file reads as an empty string.
    static std::string ReadFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    fs::path home_;
};

// Covers one missing folder, several nested ones, and a bare name that needs none.
TEST_F(WriteTextFileTest, RelativePathCreatesItsFolderUnderTheProgramFolder) {
    ASSERT_TRUE(WriteTextFile(0, u"out/x.txt", "hello"));
    EXPECT_EQ(ReadFile(home_ / "out" / "x.txt"), "hello");
    ASSERT_TRUE(WriteTextFile(0, u"p/q/r/z.txt", "deep"));
    EXPECT_EQ(ReadFile(home_ / "p" / "q" / "r" / "z.txt"), "deep");
    ASSERT_TRUE(WriteTextFile(0, u"top.txt", "top"));
    EXPECT_EQ(ReadFile(home_ / "top.txt"), "top");
}

// Mode 0 replaces the whole content and mode 2 adds at the end; both create a missing file.
TEST_F(WriteTextFileTest, CreateReplacesAndAppendAppends) {
    ASSERT_TRUE(WriteTextFile(2, u"a.txt", "x"));  // append to a missing file creates it
    ASSERT_TRUE(WriteTextFile(2, u"a.txt", "x"));
    EXPECT_EQ(ReadFile(home_ / "a.txt"), "xx");
    ASSERT_TRUE(WriteTextFile(0, u"a.txt", "new"));
    EXPECT_EQ(ReadFile(home_ / "a.txt"), "new");
    ASSERT_TRUE(WriteTextFile(0, u"a.txt", ""));
    // ReadFile gives "" for a missing file as well, so existence and size are checked directly.
    EXPECT_TRUE(fs::exists(home_ / "a.txt"));
    EXPECT_EQ(fs::file_size(home_ / "a.txt"), 0u);
}

TEST_F(WriteTextFileTest, WritesBytesUnchanged) {
    // The length of 10 keeps the NUL inside. The mark, the CR LF, the lone LF and the bytes that
    // are not valid UTF-8 must all arrive without conversion.
    const std::string bytes("\xEF\xBB\xBF\r\n\0\xD6\xD0\n\xFF", 10);
    ASSERT_TRUE(WriteTextFile(0, u"bytes.bin", bytes));
    EXPECT_EQ(ReadFile(home_ / "bytes.bin"), bytes);
}

TEST_F(WriteTextFileTest, PathForms) {
    // An absolute path is used as it is; Windows separators and doubled ones are read as "/".
    const std::u16string absolute = Utf8ToText((home_ / "abs" / "f.txt").string());
    // The absolute path still lies inside home_, so TearDown removes the file.
    ASSERT_TRUE(WriteTextFile(0, absolute, "1"));
    EXPECT_EQ(ReadFile(home_ / "abs" / "f.txt"), "1");
    ASSERT_TRUE(WriteTextFile(0, u"win\\sub\\g.txt", "2"));
    EXPECT_EQ(ReadFile(home_ / "win" / "sub" / "g.txt"), "2");
    ASSERT_TRUE(WriteTextFile(0, u"d1//d2///h.txt", "3"));
    EXPECT_EQ(ReadFile(home_ / "d1" / "d2" / "h.txt"), "3");
    // The UTF-16 name is stored on disk in UTF-8: U+4E2D becomes E4 B8 AD and U+6587 becomes E6 96
    // 87.
    ASSERT_TRUE(WriteTextFile(0, u"\u4E2D\u6587/\u6587.txt", "4"));
    EXPECT_EQ(ReadFile(home_ / "\xE4\xB8\xAD\xE6\x96\x87" / "\xE6\x96\x87.txt"), "4");
}

TEST_F(WriteTextFileTest, FailuresAnswerFalse) {
    ASSERT_TRUE(WriteTextFile(0, u"blocker", "a file, not a folder"));
    EXPECT_FALSE(WriteTextFile(0, u"blocker/x.txt", "x"));  // folder cannot be created
    fs::create_directory(home_ / "folder");
    EXPECT_FALSE(WriteTextFile(0, u"folder", "x"));  // path is a folder
    EXPECT_FALSE(WriteTextFile(2, u"folder", "x"));
    EXPECT_FALSE(WriteTextFile(0, u"", "x"));  // names the program folder itself
    // The failed attempt to use this file as a folder must leave its content alone.
    EXPECT_EQ(ReadFile(home_ / "blocker"), "a file, not a folder");
}

TEST(ProgramFolder, RecordedFolderAndDefaults) {
    SetProgramFolder(u"/opt/kolvane/");
    EXPECT_EQ(ProgramFolder(), u"/opt/kolvane");
    SetProgramFolder(u"/");
    EXPECT_EQ(ProgramFolder(), u"");  // so that folder + "/" + name stays a clean path

    const char* savedHome = std::getenv("KOLVANE_HOME");
    // Copied now, because changing the environment may invalidate the pointer from getenv. Later
    // savedHome only tells whether the variable was set, which keeps an empty value apart from a
    // missing one.
    const std::string saved = savedHome ? savedHome : "";
    ::unsetenv("KOLVANE_HOME");
    // Drops the folder recorded above, so that the defaults apply: with KOLVANE_HOME unset, the
    // folder of the running executable.
    ResetProgramFolder();
    // The link names the running test binary, which gives the expected folder without using
    // ProgramFolder().
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(ProgramFolder(), Utf8ToText(executable.parent_path().string()));

    ::setenv("KOLVANE_HOME", "/srv/kol//", 1);
    ResetProgramFolder();
    // The variable comes before the executable's folder, and both of its trailing slashes are
    // removed.
    EXPECT_EQ(ProgramFolder(), u"/srv/kol");

    if (savedHome)
        ::setenv("KOLVANE_HOME", saved.c_str(), 1);
    else
        ::unsetenv("KOLVANE_HOME");
    // Comes after the variable is restored, so later tests start from the defaults of the original
    // environment.
    ResetProgramFolder();
}

}  // namespace
}  // namespace kolvane
