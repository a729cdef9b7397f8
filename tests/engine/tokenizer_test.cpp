// The tokenizer: its settings, every reader, blank and comment skipping, line ends, positions,
// and the token and position conversions.
#include "engine/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "engine/variant.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

using namespace std::string_view_literals;

// The case tables hold expected tokens as plain char literals, so UTF-16 results pass through here
// before they are compared or streamed into a failure message.
std::string U8(std::u16string_view text) {
    return TextToUtf8(text);
}

TEST(Tokenizer, DefaultSettings) {
    TfsParser parser;
    EXPECT_FALSE(parser.SpecStrChar());
    EXPECT_EQ(parser.CommentLine1(), u"//");
    EXPECT_EQ(parser.CommentLine2(), u"");
    EXPECT_EQ(parser.CommentBlock1(), u"{,}");
    EXPECT_EQ(parser.CommentBlock2(), u"(*,*)");
    EXPECT_EQ(parser.HexSequence(), u"$");
    EXPECT_EQ(parser.SkiPChar(), u"");
    EXPECT_TRUE(parser.SkipEOL());
    EXPECT_EQ(parser.StringQuotes(), u"'");
    EXPECT_TRUE(parser.SkipSpace());
    EXPECT_TRUE(parser.UseY());
    EXPECT_FALSE(parser.CaseSensitive());
    // 63 is 26 upper case letters, 26 lower case letters, ten digits and the underscore.
    EXPECT_EQ(parser.IdentifierCharset().count(), 63u);
    EXPECT_TRUE(parser.IdentifierCharset()['_']);
    EXPECT_EQ(parser.Keywords().Count(), 0);

    // Clear restores the defaults but leaves CaseSensitive and CommentLine2 alone.
    parser.SetCaseSensitive(true);
    // The settings get values other than their defaults first, since an untouched default could
    // not show whether Clear had reset it or left it alone.
    parser.SetCommentLine2(u"#");
    parser.SetHexSequence(u"0x");
    parser.Keywords().Add(u"if");
    parser.ConstructCharset(u"ab");
    parser.Clear();
    EXPECT_TRUE(parser.CaseSensitive());
    EXPECT_EQ(parser.CommentLine2(), u"#");
    EXPECT_EQ(parser.HexSequence(), u"$");
    EXPECT_EQ(parser.Keywords().Count(), 0);
    EXPECT_EQ(parser.IdentifierCharset().count(), 63u);
}

// Reads every token of [text] with GetWord/GetNumber/GetString/GetChar in turn and returns them
// joined by "|"; line ends found by GetEOL show as "EOL".
std::string Tokens(TfsParser& parser, std::u16string_view text) {
    parser.SetText(text);
    std::string result;
    for (;;) {
        std::u16string token;
        // GetEOL has to be asked first, even when no line end is expected: it is the call that
        // steps over blanks and comments here. The word, number and string readers put the
        // position back when they fail, and GetChar skips no blank, so without it "a /" would stop
        // at the blank after the a. GetChar comes last because the "$" of a hex number is
        // punctuation too and would be split off.
        if (parser.GetEOL()) {
            token = u"EOL";
        } else if (!(token = parser.GetWord()).empty() || !(token = parser.GetNumber()).empty() ||
                   !(token = parser.GetString()).empty() || !(token = parser.GetChar()).empty()) {
        } else {
            // Reached when every reader came up empty, which means either the end of the text or a
            // character that none of them accepts. The check after the loop tells the two apart.
            break;
        }
        if (!result.empty()) result += "|";
        result += U8(token);
    }
    // Positions count from 1, so a text read to its end leaves the position one past its size: "x"
    // has size 1 and ends at 2.
    EXPECT_EQ(parser.Position(), parser.Size() + 1) << "stopped early in " << U8(text);
    return result;
}

TEST(Tokenizer, SkipsBlanksAndComments) {
    TfsParser parser;
    struct Case {
        // A string rather than a pointer, because one row contains a NUL that would cut a
        // pointer-based text short.
        std::u16string text;
        const char* tokens;
    } cases[] = {
        {u"x // comment\r\ny", "x|y"},
        {u"a { block } b (* other *) c", "a|b|c"},
        {u"a {unclosed", "a"},
        {u"a(**)b", "a|b"},
        {u"a /", "a|/"},  // a comment cannot start at the last character
        {std::u16string(u"\t\v\x01 a\x00 b"sv), "a|b"},
        {u"a{x}{y}// z", "a"},
    };
    // An unclosed block comment swallows the rest of the text, so "{unclosed" leaves no token
    // behind. Control characters, NUL among them, count as blanks.
    for (const auto& c : cases) EXPECT_EQ(Tokens(parser, c.text), c.tokens) << U8(c.text);

    parser.SetCommentLine2(u"#");
    parser.SetCommentBlock1(u"/*,*/");
    // An empty pair switches the second block form off, so "(*" and "*)" come out below as
    // separate punctuation characters.
    parser.SetCommentBlock2(u"");
    // The "#" comment ends at a bare LF, since b is read as a token of its own, while the block
    // comment runs across one.
    EXPECT_EQ(Tokens(parser, u"a # c\nb /* x\n y */ c (* d *)"), "a|b|c|(|*|d|*|)");
}

TEST(Tokenizer, LineEndsWhenTheyAreSignificant) {
    TfsParser parser;
    parser.SetSkipEOL(false);
    // The apostrophe is also the default string quote. The comment wins because it is skipped
    // before GetString gets to look at it.
    parser.SetCommentLine1(u"'");
    struct Case {
        std::u16string text;
        const char* tokens;
    } cases[] = {
        // A comment after code leaves its line end; a comment line disappears with its own.
        {u"a ' comment\r\nb", "a|EOL|b"},
        {u"' only a comment\r\nb\r\n\r\nc", "b|EOL|c"},
        {u"a\r\n' c1\r\n' c2\r\nb", "a|EOL|b"},
        // LF alone is still a blank.
        {u"a\nb", "a|b"},
    };
    // Line ends in a row count once: in "b\r\n\r\nc" the empty line adds no second EOL. In the
    // third row the CR LF after a is the one reported, and both comment lines vanish together with
    // their own line ends.
    for (const auto& c : cases) EXPECT_EQ(Tokens(parser, c.text), c.tokens) << U8(c.text);

    // A line-continuation character joins a line to the next.
    parser.SetSkiPChar(u"_");
    // The underscore is left out of the identifier characters, where it stands by default, so that
    // it serves as the continuation mark and not as part of a word.
    parser.ConstructCharset(u"abcdefghijklmnopqrstuvwxyz");
    // The first "_" joins its line to the next directly, the second does so with a comment between
    // it and the line end. That leaves the CR LF after c as the one line end to report.
    EXPECT_EQ(Tokens(parser, u"a _\r\n  b _ ' note\r\n c\r\nd"), "a|b|c|EOL|d");

    // With line ends counted as blanks, GetEOL never finds one.
    parser.SetSkipEOL(true);
    EXPECT_EQ(Tokens(parser, u"a\r\nb"), "a|b");
}

TEST(Tokenizer, WordsIdentsAndKeywords) {
    TfsParser parser;
    for (const char16_t* keyword : {u"if", u"Then", u"ELSE", u"if"}) parser.Keywords().Add(keyword);
    EXPECT_EQ(parser.Keywords().Count(), 3);  // duplicates ignored
    EXPECT_TRUE(parser.IsKeyWord(u"IF"));
    EXPECT_TRUE(parser.IsKeyWord(u"then"));
    EXPECT_FALSE(parser.IsKeyWord(u"iff"));

    parser.SetText(u"  If x1 _y 2z 中文变量+ élan");
    EXPECT_EQ(parser.GetIdent(), u"");  // a keyword reads as nothing ...
    EXPECT_EQ(parser.Position(), 1);    // ... and leaves the position as it was
    // GetWord does not consult the keyword list, so it returns the word GetIdent refused, in the
    // case the text has.
    EXPECT_EQ(parser.GetWord(), u"If");
    EXPECT_EQ(parser.GetIdent(), u"x1");
    EXPECT_EQ(parser.GetIdent(), u"_y");
    EXPECT_EQ(parser.GetIdent(), u"");  // no word starts with a digit
    // "2z" falls into a number and a word: the number ends at the z, and the next GetIdent starts
    // right there without a blank between them.
    EXPECT_EQ(parser.GetNumber(), u"2");
    EXPECT_EQ(parser.GetIdent(), u"z");
    // Chinese characters and the accented letter below are accepted in words although the 63
    // characters of the default set do not include them.
    EXPECT_EQ(parser.GetIdent(), u"中文变量");
    EXPECT_EQ(parser.GetChar(), u"+");
    EXPECT_EQ(parser.GetIdent(), u"élan");

    // The switch comes after the keywords were added, so the list must have kept their spelling.
    // "Then" now matches as it was added, while "then" and "If" differ from the stored "Then" and
    // "if".
    parser.SetCaseSensitive(true);
    EXPECT_TRUE(parser.IsKeyWord(u"Then"));
    EXPECT_FALSE(parser.IsKeyWord(u"then"));
    EXPECT_FALSE(parser.IsKeyWord(u"If"));
}

TEST(Tokenizer, PunctuationCharacters) {
    TfsParser parser;
    // The eight characters are the first and last of the four ASCII punctuation ranges: "!" to
    // "/", ":" to "@", "[" to "`" and "{" to "~". The blank after them ends the loop below.
    std::u16string text = u"!/:@[`{~ aZ0\x7f";
    parser.SetText(text);
    std::u16string read;
    while (true) {
        std::u16string c = parser.GetChar();
        if (c.empty()) break;
        read += c;
    }
    EXPECT_EQ(read, u"!/:@[`{~");
    // Eight characters were read, so the position is 9, still on the blank.
    EXPECT_EQ(parser.Position(), 9);  // GetChar skips no blank
    // These get a text each, because a shared one would stop at the first refused character. The
    // view literal keeps the NUL in the middle and leaves out the terminating one.
    for (char16_t c : u"aZ0\x7f\x00 "sv) {
        parser.SetText(std::u16string(1, c));
        EXPECT_EQ(parser.GetChar(), u"") << int(c);
    }
}

TEST(Tokenizer, Numbers) {
    TfsParser parser;
    struct Case {
        const char16_t* hex;
        std::u16string text;
        const char* token;
        int position;  // after the read
    } cases[] = {
        {u"$", u"12", "12", 3},
        {u"$", u" 12.5", "12.5", 6},
        {u"$", u"12.", "12", 3},
        {u"$", u"12.x", "12", 3},
        {u"$", u"1.5e-3", "1.5e-3", 7},
        {u"$", u"1.e5", "1", 2},
        {u"$", u"2E+10", "2E+10", 6},
        {u"$", u"2e", "2", 2},
        {u"$", u"2e+", "2", 2},
        {u"$", u"$FF", "$FF", 4},
        {u"$", u"$", "", 1},
        {u"$", u"-1", "", 1},
        {u"$", u"abc", "", 1},
        {u"0x", u"0x1f", "$1f", 5},
        {u"0x", u"0x", "", 1},
        {u"0x", u"10", "10", 3},
        {u"&H", u"&HFF", "$FF", 5},
        {u"", u"15", "15", 3},
    };
    for (const auto& c : cases) {
        parser.SetHexSequence(c.hex);
        parser.SetText(c.text);
        // A hex number comes back with "$" whatever prefix is set, so "0x1f" gives "$1f". A point
        // or exponent is taken only when digits follow: "2e+" reads as "2" and leaves the e for
        // the next reader. A prefix without digits fails as a whole, so "0x" does not fall back to
        // the number 0. A sign is not part of a number.
        EXPECT_EQ(U8(parser.GetNumber()), c.token) << U8(c.text);
        // The position counts characters of the source, not of the token: "0x1f" is four
        // characters long and ends at 5, though its token has three.
        EXPECT_EQ(parser.Position(), c.position) << U8(c.text);
    }
}

TEST(Tokenizer, Strings) {
    TfsParser parser;
    struct Case {
        std::u16string text;
        const char* token;
        int position;
    } cases[] = {
        {u"'abc' x", "'abc'", 6},
        {u"'it''s'", "'it's'", 8},
        {u"''", "''", 3},
        {u"#65", "'A'", 4},
        {u"#$41#66", "'AB'", 8},
        {u"'a'#13#10'b'", "'a\r\nb'", 13},
        {u"#128512", "'\U0001F600'", 8},
        {u"'tab\there'", "'tab\there'", 11},
        {u"'broken\r\n'", "", 1},
        {u"'open", "", 1},
        {u"'a'#", "'a'", 4},
        {u"'a''b", "", 1},
        {u"#x", "", 1},
        {u"\"dq\"", "", 1},
    };
    for (const auto& c : cases) {
        parser.SetText(c.text);
        // The token keeps its outer quotes but has doubled quotes reduced and character codes
        // decoded, so "'it''s'" becomes 'it's'. Parts that touch join into one token, as in
        // "'a'#13#10'b'". A "#" without a number after it is left unread at position 4, whereas an
        // unclosed quote fails the whole read, even after a good start as in "'a''b".
        EXPECT_EQ(U8(parser.GetString()), c.token) << U8(c.text);
        EXPECT_EQ(parser.Position(), c.position) << U8(c.text);
    }
}

TEST(Tokenizer, StringsWithBackslashEscapes) {
    TfsParser parser;
    parser.SetSpecStrChar(true);
    // The source now quotes with double quotes, yet the expected tokens are in single ones:
    // GetString rewrites the outer quotes to one form.
    parser.SetStringQuotes(u"\"");
    struct Case {
        std::u16string text;
        std::u16string token;
    } cases[] = {
        {u"\"a\\nb\\Nc\\r\"", u"'a\nb\nc\r'"},
        {u"\"\\x41\\x4e2d!\"", u"'A\u4e2d!'"},
        {u"\"\\xg\"", u"'g'"},  // no digits: nothing for the backslash and the x
        {u"\"\\\"q\\\\\"", u"'\"q\\'"},
        {u"\"it's\"", u"'it's'"},  // single quotes inside are not escaped again
        {u"\"\"\"\"", u"''"},      // Q always ends the part: two empty parts
        {u"\"a\\\r\n\"", u""},
        {u"'single'", u""},
    };
    for (const auto& c : cases) {
        parser.SetText(c.text);
        // "\n" and "\N" mean the same, and "\x" takes two digits in one place and four in another,
        // so the digits end where the hex characters do. A backslash does not carry a string over
        // a line end.
        EXPECT_EQ(U8(parser.GetString()), U8(c.token)) << U8(c.text);
    }
}

TEST(Tokenizer, EmbeddedExpressionBody) {
    TfsParser parser;
    struct Case {
        std::u16string text;
        const char* body;
        char16_t next;
    } cases[] = {
        {u"a+b>rest", "a+b", u'>'},
        {u"x[1]<y>z]tail", "x[1]<y>z", u']'},
        {u"'>'\">\" + s>", "'>'\">\" + s", u'>'},
        {u" a ", " a ", u'\0'},  // stops at the end of the text
        {u">", "", u'>'},
    };
    for (const auto& c : cases) {
        parser.SetText(c.text);
        // The body ends before a closing bracket that has no opener inside it. In "x[1]<y>z]tail"
        // the inner pairs are passed and the last "]" stops the read. Brackets inside either kind
        // of quotes do not count.
        EXPECT_EQ(U8(parser.GetFRString()), c.body) << U8(c.text);
        int at = parser.Position();
        // Positions count from 1 and the text is indexed from 0, hence the minus one. At the end
        // of the text there is no character to fetch, and NUL stands for that.
        EXPECT_EQ(at <= parser.Size() ? parser.Text()[at - 1] : u'\0', c.next) << U8(c.text);
    }
}

TEST(Tokenizer, Positions) {
    TfsParser parser;
    // Line 1 "ab", line 2 "\tx\U0001F600y", line 3 "z"; CR LF line ends.
    parser.SetText(u"ab\r\n\tx\U0001F600y\r\nz");
    // By position: a 1, b 2, CR 3, LF 4, tab 5, x 6, emoji 7 and 8, y 9, CR 10, LF 11, z 12.
    // Position 13 is just past the end and still has a place, 3:2.
    struct Case {
        int position;
        const char* text;
    } cases[] = {
        {1, "1:1"},  {3, "1:3"},  {4, "1:4"},  // the LF belongs to the line it ends
        {5, "2:1"},  {6, "2:2"},  {9, "2:5"},  // a tab counts 1, the emoji 2 code units
        {12, "3:1"}, {13, "3:2"},
    };
    for (const auto& c : cases) {
        parser.SetPosition(c.position);
        EXPECT_EQ(U8(parser.GetXYPosition()), c.text) << c.position;
        TextPoint point = PosToPoint(parser.GetXYPosition());
        EXPECT_EQ(parser.GetPlainPosition(point), c.position) << c.position;
    }
    EXPECT_EQ(parser.GetPlainPosition({1, 0}), -1);
    EXPECT_EQ(parser.GetPlainPosition({1, 4}), -1);

    // Readers move the position; skipping to the first token of line 3 gives 3:1. Characters
    // beyond the 8-bit range (the emoji) are identifier characters.
    parser.SetPosition(1);
    EXPECT_EQ(parser.GetWord(), u"ab");
    EXPECT_EQ(U8(parser.GetXYPosition()), "1:3");
    EXPECT_EQ(parser.GetWord(), u"x\U0001F600y");
    parser.SkipSpaces();
    EXPECT_EQ(U8(parser.GetXYPosition()), "3:1");

    // Without the line table every position is on line 1.
    parser.SetUseY(false);
    parser.SetText(u"a\nb");
    // Position 3 is the b after the LF; with the table it would not be counted from the start of
    // the text.
    parser.SetPosition(3);
    EXPECT_EQ(U8(parser.GetXYPosition()), "1:3");
}

TEST(Tokenizer, PosToPoint) {
    // The text puts the line first, while TextPoint holds the column first.
    EXPECT_EQ(PosToPoint(u"12:5"), (TextPoint{5, 12}));
    EXPECT_EQ(PosToPoint(u""), (TextPoint{0, 0}));
}

TEST(Tokenizer, CommentPairsSplitLikeACommaList) {
    TfsParser parser;
    // Quotes protect a comma that belongs to a mark, so the opening mark here is "<," and the
    // closing one ">". Blanks around the parts are dropped.
    parser.SetCommentBlock1(u" \"<,\" , >");
    // A blank separates the two marks as well as a comma does.
    parser.SetCommentBlock2(u"begin end");
    EXPECT_EQ(Tokens(parser, u"a <, x > b begin y end c"), "a|b|c");
    // A pair without a closing part is no comment (it could never be stepped over).
    parser.SetCommentBlock1(u"{");
    EXPECT_EQ(parser.CommentBlock1(), u"{");
    EXPECT_EQ(Tokens(parser, u"a { b"), "a|{|b");
}

TEST(TokenToVariant, Converts) {
    // An empty token means no value, which differs from the empty string token '' below.
    EXPECT_TRUE(TokenToVariant(u"").IsNull());
    Variant text = TokenToVariant(u"'it's'");
    ASSERT_TRUE(text.IsUnicodeString());
    EXPECT_EQ(text.Text(), u"it's");
    EXPECT_EQ(TokenToVariant(u"''").Text(), u"");

    struct IntegerCase {
        const char16_t* token;
        std::int64_t value;
        VarKind kind;
    } integers[] = {
        {u"12", 12, VarKind::Integer},
        {u"$1F", 31, VarKind::Integer},
        {u"0x10", 16, VarKind::Integer},
        {u"x10", 16, VarKind::Integer},
        {u" -7", -7, VarKind::Integer},
        {u"2147483647", 2147483647, VarKind::Integer},
        {u"2147483648", 2147483648LL, VarKind::Int64},
        {u"-2147483649", -2147483649LL, VarKind::Int64},
        {u"$FFFFFFFFFF", 0xFFFFFFFFFFLL, VarKind::Int64},
    };
    // The kind is the smaller one that holds the value: 2147483647 is still an Integer, one more
    // needs Int64, and so does one less than the lowest Integer.
    for (const auto& c : integers) {
        Variant value = TokenToVariant(c.token);
        EXPECT_EQ(value.Kind(), c.kind) << U8(c.token);
        EXPECT_EQ(value.IntegerValue(), c.value) << U8(c.token);
    }
    struct FloatCase {
        const char16_t* token;
        double value;
    } floats[] = {{u"1.5", 1.5},
                  {u"1.5e-3", 0.0015},
                  {u"2E3", 2000.0},
                  {u"99999999999999999999", 1e20},
                  {u"-0.25", -0.25}};
    // A point or an exponent makes a Double even when the value is whole, as in "2E3". Digits
    // alone do so once the number is too large for Int64.
    for (const auto& c : floats) {
        Variant value = TokenToVariant(c.token);
        EXPECT_EQ(value.Kind(), VarKind::Double) << U8(c.token);
        EXPECT_DOUBLE_EQ(value.FloatValue(), c.value) << U8(c.token);
    }
    // One message covers all failures, including a hex number with a fraction. "1e999" is well
    // formed but beyond the range of a double, and is refused instead of becoming infinity.
    for (const char16_t* bad : {u"abc", u"1.2.3", u"$1.5", u"inf", u"1e999"}) {
        try {
            TokenToVariant(bad);
            ADD_FAILURE() << U8(bad);
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EConvertError");
            EXPECT_EQ(error.Message(), "'" + U8(bad) + "' is not a valid floating point value");
        }
    }
}

TEST(Tokenizer, ReadersNeverLoseTheirPlaceOnFailure) {
    // Every reader that finds no token leaves Position where it was.
    TfsParser parser;
    parser.Keywords().Add(u"begin");
    // The readers would have to pass blanks and a comment before they meet the ";" that none of
    // them accepts, so a reader that forgot to go back would show here.
    parser.SetText(u" { note }  ;begin");
    for (auto reader : {&TfsParser::GetIdent, &TfsParser::GetWord, &TfsParser::GetNumber,
                        &TfsParser::GetString}) {
        EXPECT_EQ((parser.*reader)(), u"");
        EXPECT_EQ(parser.Position(), 1);
    }
    // Nothing is read because position 1 holds a blank, which GetChar does not skip; the ";"
    // further on is not reached.
    EXPECT_EQ(parser.GetChar(), u"");
    EXPECT_EQ(parser.Position(), 1);
}

}  // namespace
}  // namespace kolvane
