// Code-page conversions: the ANSI page, names, and round trips through ICU's converters.
#include "util/charset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/icu_library.h"

namespace kolvane {
namespace {

TEST(Charset, NamesResolveToCodePages) {
    // The rows fix the lenient side of the lookup: letter case and surrounding spaces do not
    // matter, a page number in digits is accepted as a name, and gb2312 leads to the GBK page. An
    // unknown or empty name gives no value rather than a default page.
    struct Case {
        const char* name;
        std::optional<CodePage> expected;
    } cases[] = {
        {"GBK", kCodePageGbk},           {"gb2312", kCodePageGbk},  {"utf-8", kCodePageUtf8},
        {" UTF8 ", kCodePageUtf8},       {"Big5", kCodePageBig5},   {"936", kCodePageGbk},
        {"iso-8859-1", kCodePageLatin1}, {"klingon", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(CodePageFromName(c.name), c.expected) << c.name;
}

TEST(Charset, GbkAndBig5RoundTrip) {
    const std::u16string zhong = u"中文abc";
    // The expected bytes are split into two literals because a hex escape takes every hex digit
    // that follows it: written together, the a, b and c of "abc" would be read as part of \xC4.
    EXPECT_EQ(EncodeText(zhong, kCodePageGbk),
              "\xD6\xD0\xCE\xC4"
              "abc");
    EXPECT_EQ(DecodeBytes("\xD6\xD0\xCE\xC4"
                          "abc",
                          kCodePageGbk),
              zhong);
    EXPECT_EQ(DecodeBytes("\xA4\xA4\xA4\xE5", kCodePageBig5), u"中文");
}

TEST(Charset, UnrepresentableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(EncodeText(u"a\u00e9b", kCodePageGbk).substr(0, 1), "a");
    // The replacement counts characters, not UTF-16 units: U+1F600 takes two units in the text but
    // gives a single question mark.
    EXPECT_EQ(EncodeText(u"x\U0001F600y", kCodePageGbk), "x?y");
    EXPECT_EQ(EncodeText(u"\u4e2d", kCodePageLatin1), "?");
}

TEST(Charset, Utf8AndUtf16) {
    EXPECT_EQ(TextToUtf8(u"中"), "\xE4\xB8\xAD");
    EXPECT_EQ(Utf8ToText("\xE4\xB8\xAD"), u"中");
    // The byte FF can never occur in UTF-8, so it alone turns into one U+FFFD and decoding resumes
    // at the next byte.
    EXPECT_EQ(Utf8ToText("a\xFF"
                         "b"),
              u"a\uFFFDb");
    EXPECT_TRUE(IsValidUtf8("\xE4\xB8\xAD"));
    // The first two bytes of a three-byte character: a sequence cut short at the end of the input
    // counts as malformed.
    EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));
    // Four bytes for two characters, so no byte order mark is written in front. The explicit
    // length keeps the zero bytes in the string.
    EXPECT_EQ(EncodeText(u"ab", kCodePageUtf16LE), std::string("a\0b\0", 4));
    EXPECT_EQ(DecodeBytes(std::string("\0a\0b", 4), kCodePageUtf16BE), u"ab");
}

TEST(Charset, AnsiCodePageCanBeReplaced) {
    // The ANSI page is shared by the whole process, so it is put back at the end for the tests
    // that run later. The checks between are EXPECTs, which carry on after a failure and so still
    // reach the restoring call.
    const CodePage saved = AnsiCodePage();
    SetAnsiCodePage(kCodePageUtf8);
    EXPECT_EQ(TextToAnsi(u"中"), "\xE4\xB8\xAD");
    SetAnsiCodePage(kCodePageGbk);
    EXPECT_EQ(TextToAnsi(u"中"), "\xD6\xD0");
    SetAnsiCodePage(saved);
}

// ICU's own UTF-8 conversions, which ours must match (replacement per maximal ill-formed
// subpart, U+FFFD for lone surrogates).
struct IcuUtf8 {
    // The two functions are looked up at run time. Taking decltype of ICU's own declarations gives
    // the pointers the right signatures without making the test link against them.
    IcuUtf8() {
        void* library = OpenSharedLibrary(kIcuCommonLibrary);
        fromUtf8 = reinterpret_cast<decltype(fromUtf8)>(FindSharedSymbol(
            library, kIcuCommonLibrary, KOLVANE_ICU_SYMBOL_NAME(u_strFromUTF8WithSub)));
        toUtf8 = reinterpret_cast<decltype(toUtf8)>(FindSharedSymbol(
            library, kIcuCommonLibrary, KOLVANE_ICU_SYMBOL_NAME(u_strToUTF8WithSub)));
    }

    // The text and whether ICU found the bytes well-formed.
    std::pair<std::u16string, bool> Decode(const std::string& bytes) const {
        // UTF-8 never decodes to more UTF-16 units than it has bytes: four bytes give at most two
        // units for a valid character, or four replacements. The extra unit is room for the
        // terminating NUL.
        std::u16string text(bytes.size() + 1, u'\0');
        int32_t length = 0;
        int32_t substitutions = 0;
        UErrorCode status = U_ZERO_ERROR;
        fromUtf8(text.data(), static_cast<int32_t>(text.size()), &length, bytes.data(),
                 static_cast<int32_t>(bytes.size()), 0xFFFD, &substitutions, &status);
        EXPECT_TRUE(U_SUCCESS(status));
        text.resize(static_cast<size_t>(length));
        // The count of substitutions decides, not a search for U+FFFD in the text, because the
        // bytes EF BF BD are a well-formed U+FFFD and must not count as an error.
        return {text, substitutions == 0};
    }

    std::string Encode(std::u16string_view text) const {
        // Three bytes per unit is the worst case: a lone surrogate becomes the three-byte U+FFFD,
        // while a surrogate pair needs only four bytes for its two units.
        std::string bytes(text.size() * 3 + 1, '\0');
        int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        toUtf8(bytes.data(), static_cast<int32_t>(bytes.size()), &length, text.data(),
               static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        EXPECT_TRUE(U_SUCCESS(status));
        bytes.resize(static_cast<size_t>(length));
        return bytes;
    }

    decltype(&::u_strFromUTF8WithSub) fromUtf8;
    decltype(&::u_strToUTF8WithSub) toUtf8;
};

TEST(Charset, Utf8DecodingMatchesIcu) {
    const IcuUtf8 icu;
    // Every string of one and two bytes, then every string of up to four bytes drawn from the
    // bytes where the well-formed ranges begin and end.
    std::vector<std::string> inputs;
    for (int a = 0; a < 256; ++a) {
        inputs.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; ++b)
            inputs.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    // Besides the continuation limits 80 and BF, the set has the narrower second-byte limits: A0
    // after E0, 9F after ED, 90 after F0 and 8F after F4. C0, C1, F5 and FF never start a
    // character. The 24 values give 13,824 strings of three bytes and 331,776 of four.
    const unsigned char edges[] = {0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED,
                                   0xEE, 0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    for (unsigned char a : edges)
        for (unsigned char b : edges)
            for (unsigned char c : edges) {
                const std::string three{static_cast<char>(a), static_cast<char>(b),
                                        static_cast<char>(c)};
                inputs.push_back(three);
                for (unsigned char d : edges) inputs.push_back(three + static_cast<char>(d));
            }
    int mismatches = 0;
    for (const std::string& bytes : inputs) {
        const auto [expected, wellFormed] = icu.Decode(bytes);
        if (Utf8ToText(bytes) != expected || IsValidUtf8(bytes) != wellFormed) {
            std::string hex;
            for (unsigned char c : bytes) hex += " " + std::to_string(c);
            ADD_FAILURE() << "bytes" << hex;
            // Leaves the loop over the inputs after ten differences, so that a broken decoder does
            // not flood the log with hundreds of thousands of failures.
            if (++mismatches == 10) break;
        }
    }
    // A well-formed example of every length, inside other text.
    EXPECT_EQ(Utf8ToText("a\x7F\xC2\x80\xEF\xBF\xBD\xF4\x8F\xBF\xBFz"),
              u"a\x7F\x80\xFFFD\U0010FFFFz");
}

TEST(Charset, Utf8EncodingMatchesIcu) {
    const IcuUtf8 icu;
    std::u16string single(1, u'\0');
    // The counter is wider than the unit it fills: a char16_t would wrap from FFFF to 0 and the
    // loop would never end. The range takes in the surrogates, each of which stands alone here.
    for (char32_t c = 0; c < 0x10000; ++c) {
        single[0] = static_cast<char16_t>(c);
        ASSERT_EQ(TextToUtf8(single), icu.Encode(single)) << static_cast<unsigned>(c);
    }
    // Surrogate halves paired, reversed, alone and at either end.
    const char16_t units[] = {u'a', 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0x7FF};
    // All 343 triples of the seven units, so a high half meets a low half, another high half, an
    // ordinary character or the end of the text in each position.
    for (char16_t a : units)
        for (char16_t b : units)
            for (char16_t c : units) {
                const std::u16string text{a, b, c};
                EXPECT_EQ(TextToUtf8(text), icu.Encode(text))
                    << std::hex << unsigned(a) << " " << unsigned(b) << " " << unsigned(c);
            }
    // The pair gives one four-byte character, and the unpaired half at the end gives the three
    // bytes of U+FFFD.
    EXPECT_EQ(TextToUtf8(u"\U0001F600\xD800"), "\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kolvane
