// URL percent-coding and the %XX / %uXXXX escapes: tables of cases, the decoder's error, and
// cross-checks against python3's urllib.parse on generated data.
#include "util/url_coding.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "tests/util/run_tool.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Sets the ANSI code page for one test and restores it afterwards.
class AnsiCodePageScope {
  public:
    // The old code page is read in the initializer list, before the body replaces the process-wide
    // value, so the destructor can put it back even when a fatal assertion leaves the test early.
    explicit AnsiCodePageScope(CodePage codePage) : saved_(AnsiCodePage()) {
        SetAnsiCodePage(codePage);
    }
    ~AnsiCodePageScope() { SetAnsiCodePage(saved_); }

  private:
    CodePage saved_;
};

// Each byte as the character with the same code, as the decoder turns "%XX" into text.
std::u16string Latin1(const std::string& bytes) {
    std::u16string text;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended: with a signed
    // char, 0xE9 would otherwise become U+FFE9 instead of U+00E9.
    for (const char byte : bytes) text.push_back(static_cast<unsigned char>(byte));
    return text;
}

// Cuts each unit down to one char, so it suits ASCII text only; the encoder's output qualifies,
// since other bytes leave it as "%XX".
std::string Narrow(const std::u16string& ascii) {
    return std::string(ascii.begin(), ascii.end());
}

TEST(UrlCoding, EncodeBytes) {
    struct Case {
        std::string data;
        std::u16string withPercent20;
        std::u16string withPlus;
    } cases[] = {
        {"", u"", u""},
        {"a b/c", u"a%20b%2Fc", u"a+b%2Fc"},
        {"AZaz09-._", u"AZaz09-._", u"AZaz09-._"},
        {"~*/?&=+%", u"%7E%2A%2F%3F%26%3D%2B%25", u"%7E%2A%2F%3F%26%3D%2B%25"},
        {"\xD6\xD0 \xFF", u"%D6%D0%20%FF", u"%D6%D0+%FF"},
        {std::string("\0\n", 2), u"%00%0A", u"%00%0A"},
    };
    for (const auto& c : cases) {
        // The flag changes nothing but the form of a space, "%20" or "+". A literal plus is "%2B"
        // in both forms, so the two stay distinguishable when decoded.
        EXPECT_EQ(UrlEncodeBytes(c.data, false), c.withPercent20) << c.data;
        EXPECT_EQ(UrlEncodeBytes(c.data, true), c.withPlus) << c.data;
    }
}

TEST(UrlCoding, DecodeBytes) {
    // The row with the raw byte 0x80 depends on this setting; the other rows hold nothing but
    // ASCII.
    AnsiCodePageScope gbk(kCodePageGbk);
    struct Case {
        std::string data;
        std::u16string expected;
    } cases[] = {
        {"", u""},
        {"%41+%42", u"A B"},
        {"a%2fb%2Fc", u"a/b/c"},
        {"%E4%B8%AD", u"\u00E4\u00B8\u00AD"},  // escapes give one character per byte
        {"%00", std::u16string(1, u'\0')},
        {"%2B+", u"+ "},
        {"\x80", u"\u20AC"},  // other bytes go through the ANSI code page (GBK: 0x80 is the euro)
        {"100%25", u"100%"},
    };
    for (const auto& c : cases) EXPECT_EQ(UrlDecodeBytes(c.data), c.expected) << c.data;
}

TEST(UrlCoding, DecodeUsesTheAnsiCodePageForPlainBytes) {
    AnsiCodePageScope windows1252(kCodePageWindows1252);
    // The raw byte and the escape reach the same character by different routes: 0xE9 is decoded
    // through Windows-1252, while "%E9" becomes U+00E9 directly.
    EXPECT_EQ(UrlDecodeBytes("caf\xE9+%E9"), u"caf\u00E9 \u00E9");
}

TEST(UrlCoding, DecodeRejectsIncompleteEscapes) {
    // The inputs cover digits cut off by the end of the text, a bad first or second digit, and a
    // raw high byte after the percent sign. "%%41" fails because the second percent sign is taken
    // as a digit; UnescapeUnicode accepts the same text and gives "%A".
    for (const char* data : {"a%2", "%", "abc%", "%G1", "%1G", "%%41", "% 1", "%\xC1\xC1"}) {
        try {
            UrlDecodeBytes(data);
            // Reached when the decoder returns normally. The failure is not fatal, so the
            // remaining inputs are still tried.
            ADD_FAILURE() << "no error for " << data;
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EConvertError") << data;
            EXPECT_EQ(error.Message(), "Invalid hex digit in URL") << data;
        }
    }
}

TEST(UrlCoding, EscapeUnicode) {
    struct Case {
        std::u16string text;
        std::u16string escaped;
    } cases[] = {
        {u"", u""},
        {u"a.b \u4E2D", u"a%2Eb%20%u4E2D"},
        {u"AZaz09", u"AZaz09"},
        {u"-_+*@/", u"%2D%5F%2B%2A%40%2F"},  // only letters and digits stay
        {u"\u00E9\u00FF\u0100", u"%E9%FF%u0100"},
        {u"\U0001F600", u"%uD83D%uDE00"},  // one group per surrogate
        {std::u16string(1, u'\0'), u"%00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeUnicode(c.text), c.escaped);
        // The reverse check works for each row because the escaped column is the exact form the
        // encoder writes, with upper-case digits.
        EXPECT_EQ(UnescapeUnicode(c.escaped), c.text);
    }
}

TEST(UrlCoding, UnescapeUnicode) {
    struct Case {
        std::u16string escaped;
        std::u16string text;
    } cases[] = {
        {u"%u4e2d%u4E2D", u"\u4E2D\u4E2D"},  // hexadecimal digits in either case
        {u"%41%u0042c", u"ABc"},
        {u"%e9x", u"\u00E9x"},
        {u"%U41", u"%U41"},  // only a lower-case u selects four digits; "U4" is no number
        {u"%u0041", u"A"},
        {u"%u00412", u"A2"},
        // Incomplete or invalid escapes are kept as they stand.
        {u"%", u"%"},
        {u"100%", u"100%"},
        {u"%4", u"%4"},
        {u"%zz%41", u"%zzA"},
        {u"%u12", u"%u12"},
        {u"%u12G4", u"%u12G4"},
        {u"%%41", u"%A"},
        {u"\u4E2D+", u"\u4E2D+"},
    };
    // Checked in one direction, because several spellings decode to the same text: "%u4e2d" and
    // "%u4E2D" both give U+4E2D, and re-encoding could not restore the first.
    for (const auto& c : cases) EXPECT_EQ(UnescapeUnicode(c.escaped), c.text);
}

TEST(UrlCoding, EscapeRoundTripsEveryCodeUnit) {
    std::u16string all;
    // The counter is wider than a code unit on purpose: a char16_t would wrap from 0xFFFF to 0 and
    // the loop would not end. The surrogate range is included, so units are tested without regard
    // to valid pairing.
    for (char32_t unit = 0; unit <= 0xFFFF; ++unit) all.push_back(static_cast<char16_t>(unit));
    EXPECT_EQ(UnescapeUnicode(EscapeUnicode(all)), all);
}

// Python's quote never encodes "~"; ours does, so python's output gets "~" encoded afterwards.
constexpr const char* kPythonEncoder = R"(
import sys, urllib.parse
for line in open(sys.argv[1]):
    data = bytes.fromhex(line.strip())
    plain = urllib.parse.quote_from_bytes(data, safe='-._').replace('~', '%7E')
    plus = urllib.parse.quote_plus(data, safe='-._').replace('~', '%7E')
    print(plain + '\t' + plus)
)";

constexpr const char* kPythonDecoder = R"(
import sys, urllib.parse
for line in open(sys.argv[1]):
    print(urllib.parse.unquote_to_bytes(line.rstrip('\n').replace('+', ' ')).hex())
)";

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (const char byte : bytes) {
        // High digit first, as python's bytes.fromhex expects: 0xD6 gives "d6". Without the cast a
        // negative char would index before the start of the digits.
        hex.push_back(digits[static_cast<unsigned char>(byte) >> 4]);
        hex.push_back(digits[static_cast<unsigned char>(byte) & 15]);
    }
    return hex;
}

TEST(UrlCoding, EncodeAgreesWithPythonOnRandomBytes) {
    // A fixed seed repeats the same generator sequence on each run, so a failure can be
    // reproduced.
    std::mt19937 random(1215);
    std::vector<std::string> samples;
    std::string input;
    for (int sample = 0; sample < 60; ++sample) {
        // Lengths run from 0 to 200. An empty sample is still one empty input line, for which
        // python prints a lone tab, so samples and output lines stay in step.
        std::string data(std::uniform_int_distribution<int>(0, 200)(random), '\0');
        // Half the samples favour the printable range, where the unreserved set matters.
        for (char& byte : data)
            byte = static_cast<char>(sample % 2 ? random() % 256 : 32 + random() % 96);
        samples.push_back(data);
        // Samples travel as hexadecimal because raw data may hold line breaks, which would split
        // one sample over several lines.
        input += Hex(data) + "\n";
    }
    const testing::TempFile script("url_encode.py", kPythonEncoder);
    const testing::TempFile dataFile("url_encode.txt", input);
    std::istringstream lines(
        testing::RunTool("python3 '" + script.Path() + "' '" + dataFile.Path() + "'"));
    std::string line;
    for (const std::string& data : samples) {
        ASSERT_TRUE(std::getline(lines, line)) << "python3 printed too few lines";
        // The first tab is a reliable separator: a tab inside the data is printed as "%09".
        const std::string plain = line.substr(0, line.find('\t'));
        const std::string plus = line.substr(line.find('\t') + 1);
        ASSERT_EQ(Narrow(UrlEncodeBytes(data, false)), plain) << Hex(data);
        ASSERT_EQ(Narrow(UrlEncodeBytes(data, true)), plus) << Hex(data);
        // Both spellings must decode to the data again. They consist of ASCII characters and
        // escapes, so the expected text is one character per byte.
        EXPECT_EQ(UrlDecodeBytes(plain), Latin1(data));
        EXPECT_EQ(UrlDecodeBytes(plus), Latin1(data));
    }
}

TEST(UrlCoding, DecodeAgreesWithPythonOnRandomUrls) {
    std::mt19937 random(5101);
    const std::string hexDigits = "0123456789abcdefABCDEF";
    std::vector<std::string> samples;
    std::string input;
    for (int sample = 0; sample < 60; ++sample) {
        std::string url;
        const int pieces = std::uniform_int_distribution<int>(0, 60)(random);
        for (int piece = 0; piece < pieces; ++piece) {
            // Each piece is an escape, a plus sign or a printable character, chosen with about
            // equal chance.
            switch (random() % 3) {
                case 0:
                    url += '%';
                    // The digits hold a-f in both cases, so mixed escapes such as "%aF" occur too.
                    url += hexDigits[random() % hexDigits.size()];
                    url += hexDigits[random() % hexDigits.size()];
                    break;
                case 1:
                    url += '+';
                    break;
                default: {
                    char c = static_cast<char>(33 + random() % 94);  // printable ASCII
                    // A bare percent sign could start an incomplete escape and make the decoder
                    // throw, so it is swapped for a tilde. The range is 33 to 126, which leaves
                    // out the space and line breaks.
                    url += c == '%' ? '~' : c;
                }
            }
        }
        samples.push_back(url);
        input += url + "\n";
    }
    const testing::TempFile script("url_decode.py", kPythonDecoder);
    const testing::TempFile dataFile("url_decode.txt", input);
    std::istringstream lines(
        testing::RunTool("python3 '" + script.Path() + "' '" + dataFile.Path() + "'"));
    std::string line;
    for (const std::string& url : samples) {
        ASSERT_TRUE(std::getline(lines, line)) << "python3 printed too few lines";
        // The loop below reads two digits per byte and would silently drop an odd last one.
        ASSERT_EQ(line.size() % 2, 0u) << line;
        std::string expected;
        // Writing the bound as k + 1 < size also covers an empty line, where size() - 1 would wrap
        // around to a huge value.
        for (size_t k = 0; k + 1 < line.size(); k += 2)
            expected.push_back(static_cast<char>(std::stoi(line.substr(k, 2), nullptr, 16)));
        EXPECT_EQ(UrlDecodeBytes(url), Latin1(expected)) << url;
    }
}

}  // namespace
}  // namespace kolvane
