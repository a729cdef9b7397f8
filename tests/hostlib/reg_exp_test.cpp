// TRegExp in C++: the operations table (match, match again, empty matches in multi-byte text,
// groups, replace-all, split), its errors and limits, and matches cross-checked with python3's re.
#include "hostlib/regex/reg_exp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/util/run_tool.h"
#include "util/error.h"

namespace kolvane {
namespace {

// The texts of every match, walked with Match then MatchAgain.
std::vector<std::string> AllMatches(TRegExp& regExp) {
    std::vector<std::string> found;
    if (regExp.Match()) {
        do {
            found.emplace_back(regExp.MatchedText());
        } while (regExp.MatchAgain());
    }
    return found;
}

std::unique_ptr<TRegExp> Make(const std::string& pattern, const std::string& subject) {
    auto regExp = std::make_unique<TRegExp>();
    regExp->SetPattern(pattern);
    regExp->SetSubject(subject);
    return regExp;
}

// The message of the error [action] raises ("" when it raises none).
template <typename Action>
std::string ErrorOf(Action action) {
    try {
        action();
    } catch (const Error& error) {
        return error.Message();
    }
    return "";
}

TEST(RegExpTest, MatchAndMatchAgainMoveStartPastEachMatch) {
    auto regExp = Make("\\d+", "ab12cd345");
    EXPECT_EQ(regExp->Start(), 1);
    ASSERT_TRUE(regExp->Match());
    EXPECT_EQ(regExp->MatchedText(), "12");
    EXPECT_EQ(regExp->MatchedOffset(), 2u);
    EXPECT_EQ(regExp->Start(), 5);
    ASSERT_TRUE(regExp->MatchAgain());
    EXPECT_EQ(regExp->MatchedText(), "345");
    EXPECT_FALSE(regExp->MatchAgain());
    EXPECT_FALSE(regExp->FoundMatch());
    // Match always starts from the first byte; a new subject resets start.
    ASSERT_TRUE(regExp->Match());
    EXPECT_EQ(regExp->MatchedText(), "12");
    regExp->SetSubject("x9");
    EXPECT_EQ(regExp->Start(), 1);
    EXPECT_FALSE(regExp->FoundMatch());
    regExp->SetStart(-5);
    EXPECT_EQ(regExp->Start(), 1);
}

TEST(RegExpTest, EmptyMatchesAdvanceByWholeCharacters) {
    // "中" and "文" are three bytes each: the empty matches fall between characters only.
    auto regExp = Make("x*", "中文");
    std::vector<std::size_t> offsets;
    if (regExp->Match()) {
        do {
            offsets.push_back(regExp->MatchedOffset());
            EXPECT_EQ(regExp->MatchedLength(), 0u);
        } while (regExp->MatchAgain());
    }
    EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 3, 6}));
    // Past the end MatchAgain fails at once.
    regExp->SetStart(8);
    EXPECT_FALSE(regExp->MatchAgain());
}

TEST(RegExpTest, OptionsAreCaselessMultiLineAndNewlineAny) {
    auto regExp = Make("^b\\w*$",
                       "a\r\nBig\rbag\nbob\xC2\x85"
                       "bed");
    EXPECT_EQ(AllMatches(*regExp), (std::vector<std::string>{"Big", "bag", "bob", "bed"}));
    EXPECT_EQ(regExp->Options(), kRegExpCaseLess | kRegExpMultiLine);
    regExp->SetOptions(kRegExpMultiLine);
    EXPECT_EQ(AllMatches(*regExp), (std::vector<std::string>{"bag", "bob", "bed"}));
    regExp->SetOptions(kRegExpDefaultOptions);
    regExp->SetPattern("a..B");
    EXPECT_TRUE(AllMatches(*regExp).empty());
    regExp->SetOptions(kRegExpDefaultOptions | kRegExpSingleLine);
    EXPECT_EQ(AllMatches(*regExp), (std::vector<std::string>{"a\r\nB", "ag\nb"}));
}

TEST(RegExpTest, GroupsByNumberAndName) {
    auto regExp = Make("(?<key>\\w+)=(\\d+)?(x)?", "size= ");
    ASSERT_TRUE(regExp->Match());
    EXPECT_EQ(regExp->GroupCount(), 3);
    EXPECT_EQ(regExp->Group(0), "size=");
    EXPECT_EQ(regExp->Group(1), "size");
    EXPECT_EQ(regExp->Group(2), "");  // did not take part
    EXPECT_EQ(regExp->Group(4), "");  // beyond GroupCount
    EXPECT_EQ(regExp->GroupIndex("key"), 1);
    EXPECT_LT(regExp->GroupIndex("nope"), 0);
}

TEST(RegExpTest, WithoutAMatchTheGroupReadersRaise) {
    auto regExp = Make("\\d", "abc");
    EXPECT_FALSE(regExp->Match());
    for (auto read : {+[](TRegExp& r) { r.MatchedText(); }, +[](TRegExp& r) { r.GroupCount(); },
                      +[](TRegExp& r) { r.Group(0); }}) {
        EXPECT_EQ(ErrorOf([&] { read(*regExp); }), kRegExpNoMatch);
    }
    // Changing the pattern drops the match too.
    regExp->SetSubject("a1");
    ASSERT_TRUE(regExp->Match());
    regExp->SetPattern("a");
    EXPECT_EQ(ErrorOf([&] { regExp->MatchedText(); }), kRegExpNoMatch);
}

TEST(RegExpTest, CompileErrorsNameTheByteOffset) {
    // The offset counts bytes: "中" is three.
    auto regExp = Make("中(a", "x");
    EXPECT_EQ(ErrorOf([&] { regExp->Match(); }),
              "TPerlRegEx.Compile() - Error in regex at offset 5: missing closing parenthesis");
    // A pattern whose bytes are not UTF-8 (a GBK "中") is refused the same way.
    regExp->SetPattern("\xD6\xD0");
    EXPECT_EQ(ErrorOf([&] {
                  regExp->Match();
              }).rfind("TPerlRegEx.Compile() - Error in regex at offset 0: UTF-8 error", 0),
              0u);
}

TEST(RegExpTest, LeadingOptionSettingsAndErrorOffsetsStayAsWritten) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* result;  // the match, or the error message
    } cases[] = {
        // Settings PCRE2 takes only at the very start of a pattern still work.
        {"(*LIMIT_MATCH=1000)(*CR)b+", "abbc", "bb"},
        {"(*UTF)(*NO_AUTO_POSSESS)a|c", "xc", "c"},
        {"*a", "a",
         "TPerlRegEx.Compile() - Error in regex at offset 0: quantifier does not follow a "
         "repeatable item"},
        {"(*CR)a{2,1}", "a",
         "TPerlRegEx.Compile() - Error in regex at offset 10: numbers out of order in {} "
         "quantifier"},
        {"(*BOGUS)a", "a",
         "TPerlRegEx.Compile() - Error in regex at offset 7: (*VERB) not recognized or "
         "malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto regExp = Make(c.pattern, c.subject);
        std::string result;
        const std::string error = ErrorOf([&] {
            if (regExp->Match()) result = regExp->MatchedText();
        });
        EXPECT_EQ(error.empty() ? result : error, c.result);
    }
}

TEST(RegExpTest, QuadraticWorkOverAWholeCallEndsWithTheTooComplexError) {
    // Every attempt runs over the rest of a long word: each stays far inside PCRE2's limit for
    // one attempt, but together they would take minutes. In the lookahead case each match is
    // found cheaply on its own but looks at the rest of the subject: only a budget over the
    // whole ReplaceAll ends it (Split shares the way).
    struct Case {
        const char* what;
        std::size_t length;
        const char* pattern;
        void (*call)(TRegExp&);
    } cases[] = {
        {"Match", 48'000, "(\\w|-)+(\\.jpg|\\.png)", [](TRegExp& r) { r.Match(); }},
        {"ReplaceAll", 400'000, "a(?=a*g)", [](TRegExp& r) { r.ReplaceAll("b"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto regExp = Make(c.pattern, std::string(c.length, 'a') + "g");
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(ErrorOf([&] { c.call(*regExp); }),
                  "Regular expression too complex: the search exceeded its limit (the pattern "
                  "backtracks too much)");
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
    }
}

TEST(RegExpTest, BadSubjectsGetAClearError) {
    auto regExp = Make("a", "ok\xFFno");
    EXPECT_EQ(ErrorOf([&] { regExp->Match(); }),
              "Regular expression subject is not valid UTF-8 (byte 2)");
    // An encoded surrogate is not UTF-8 either.
    regExp->SetSubject("a\xED\xA0\x80");
    EXPECT_NE(ErrorOf([&] { regExp->Match(); }), "");
    const std::string huge(kRegExpMaxSubjectBytes + 1, 'a');
    EXPECT_EQ(ErrorOf([&] { regExp->SetSubject(huge); }),
              "Regular expression subject too large (67108865 bytes; at most 67108864)");
}

TEST(RegExpTest, CatastrophicBacktrackingEndsWithAnErrorSoon) {
    auto regExp = Make("^(\\w+\\s?)*$", std::string(5000, 'a') + "!");
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ErrorOf([&] { regExp->Match(); }).rfind("Regular expression too complex", 0), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(10));
}

TEST(RegExpTest, ReplaceAllRemembersTheLastNonEmptyReplacement) {
    auto regExp = Make("(\\d)(\\d)", "a12b34");
    EXPECT_TRUE(regExp->ReplaceAll("$2$1"));
    EXPECT_EQ(regExp->Subject(), "a21b43");
    EXPECT_FALSE(regExp->FoundMatch());
    regExp->SetSubject("56");
    EXPECT_TRUE(regExp->ReplaceAll(""));
    EXPECT_EQ(regExp->Subject(), "65");
    // No match: false, nothing changes.
    regExp->SetSubject("none");
    EXPECT_FALSE(regExp->ReplaceAll("x"));
    EXPECT_EQ(regExp->Subject(), "none");
    EXPECT_EQ(regExp->Replacement(), "$2$1");
    // A fresh object that never got a replacement deletes.
    auto fresh = Make("\\d", "a1b2");
    EXPECT_TRUE(fresh->ReplaceAll(""));
    EXPECT_EQ(fresh->Subject(), "ab");
}

TEST(RegExpTest, SplitDropsTheMatches) {
    auto regExp = Make("[,，]", "甲,乙，丙,");
    EXPECT_EQ(regExp->Split(), (std::vector<std::string>{"甲", "乙", "丙", ""}));
    regExp->SetSubject("none");
    EXPECT_EQ(regExp->Split(), (std::vector<std::string>{"none"}));
}

TEST(RegExpTest, CreateRegExpTakesTextAsUtf8) {
    std::unique_ptr<TRegExp> regExp = CreateRegExp(u"\u6587(.)", u"\u4e2d\u6587\u5b57");
    ASSERT_TRUE(regExp->Match());
    EXPECT_EQ(regExp->Group(1), "字");
    std::unique_ptr<TRegExp> empty = CreateRegExp(u"", u"");
    EXPECT_EQ(empty->Pattern(), "");
    EXPECT_TRUE(empty->Match());  // the empty pattern matches the empty subject
}

// Matches of our object and of python3's re (ASCII classes, case-insensitive, multi-line) on
// the same subject: one line per match, a line "--" after each pattern.
TEST(RegExpTest, MatchesAgreeWithPython) {
    const std::string subject =
        "<tr><td class=\"n\">12</td><td>3.5</td><td>名称7</td></tr>\n"
        "<TR><td>-40</td><td>x</td><td>价格：128元</td></TR>\n";
    const std::vector<std::string> patterns = {"\\d+",
                                               "<td[^>]*>([^<]*)</td>",
                                               "(?<=>)[^<>]+(?=<)",
                                               "^<tr>.*?</tr>$",
                                               "x*",
                                               "[一-龥]+",
                                               "(\\d+)\\.(\\d+)",
                                               "td\\b"};
    std::string ours;
    std::string patternLines;
    for (const std::string& pattern : patterns) {
        auto regExp = Make(pattern, subject);
        for (const std::string& match : AllMatches(*regExp)) ours += match + "\n";
        ours += "--\n";
        patternLines += pattern + "\n";
    }
    const std::string subjectPath = testing::WriteTempFile("regex_cross_subject.txt", subject);
    const std::string patternPath =
        testing::WriteTempFile("regex_cross_patterns.txt", patternLines);
    const std::string theirs = testing::RunTool(
        "python3 -c \"import re,sys; s=open(sys.argv[1],encoding='utf-8',newline='').read(); "
        "sys.stdout.buffer.write(''.join(''.join(m.group(0)+chr(10) for m in "
        "re.finditer(p,s,re.I|re.M|re.A))+'--'+chr(10) for p in "
        "open(sys.argv[2],encoding='utf-8').read().splitlines()).encode())\" " +
        subjectPath + " " + patternPath);
    EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace kolvane
