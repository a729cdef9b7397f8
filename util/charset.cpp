// Code-page conversions on ICU converters, one cached converter per code page and thread.
// UTF-8 and UTF-16 are converted here without ICU; ICU is loaded at the first conversion to or
// from another code page that is not plain ASCII (util/icu_library.h).
#include "util/charset.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "util/icu_library.h"

namespace kolvane {

namespace {

// Ties a Windows code page number to the name ICU opens it by and to the names callers may write.
// The strings are literals, so the pointers stay valid for the whole run.
struct CodePageEntry {
    CodePage codePage;
    const char* converterName;
    const char* aliases;  // lower-case names separated by '|'
};

// The code pages scripts and pages name; the first alias is the canonical name.
constexpr CodePageEntry kCodePages[] = {
    {kCodePageGbk, "windows-936", "gbk|gb2312|cp936|windows-936|x-gbk|gb_2312-80|csgb2312|936"},
    {kCodePageBig5, "windows-950", "big5|big-5|cp950|windows-950|x-big5|csbig5|950"},
    {kCodePageUtf8, "UTF-8", "utf-8|utf8|65001"},
    {kCodePageUtf16LE, "UTF-16LE", "utf-16le|utf-16|unicode|1200"},
    {kCodePageUtf16BE, "UTF-16BE", "utf-16be|unicodefffe|1201"},
    {kCodePageWindows1252, "windows-1252", "windows-1252|cp1252|x-cp1252|1252"},
    {kCodePageLatin1, "ISO-8859-1", "iso-8859-1|latin1|latin-1|iso8859-1|l1|28591"},
    {kCodePageGb18030, "gb18030", "gb18030|54936"},
    {932, "ibm-943_P15A-2003", "shift_jis|shift-jis|sjis|windows-31j|cp932|x-sjis|932"},
    {949, "windows-949", "euc-kr|ks_c_5601-1987|cp949|windows-949|949"},
    {51932, "EUC-JP", "euc-jp|51932"},
    {50220, "ISO-2022-JP", "iso-2022-jp|50220"},
    {20127, "US-ASCII", "us-ascii|ascii|20127"},
    {20866, "KOI8-R", "koi8-r|20866"},
    {874, "windows-874", "windows-874|tis-620|874"},
    {1250, "windows-1250", "windows-1250|cp1250|1250"},
    {1251, "windows-1251", "windows-1251|cp1251|1251"},
    {1253, "windows-1253", "windows-1253|cp1253|1253"},
    {1254, "windows-1254", "windows-1254|cp1254|1254"},
    {1255, "windows-1255", "windows-1255|cp1255|1255"},
    {1256, "windows-1256", "windows-1256|cp1256|1256"},
    {1257, "windows-1257", "windows-1257|cp1257|1257"},
    {1258, "windows-1258", "windows-1258|cp1258|1258"},
    {28592, "ISO-8859-2", "iso-8859-2|latin2|28592"},
    {28595, "ISO-8859-5", "iso-8859-5|28595"},
    {28597, "ISO-8859-7", "iso-8859-7|28597"},
    {28605, "ISO-8859-15", "iso-8859-15|latin-9|28605"},
};

// Null means the number has no row; ConverterCache::Get then falls back to the GBK converter.
const CodePageEntry* FindEntry(CodePage codePage) {
    for (const auto& entry : kCodePages)
        if (entry.codePage == codePage) return &entry;
    return nullptr;
}

// A number is looked up like a name, so it counts only if it is listed as an alias: "1252" selects
// Windows-1252, while "437" has no row and gives GBK.
CodePage ReadAnsiCodePageFromEnvironment() {
    const char* value = std::getenv("KOLVANE_CODEPAGE");
    if (value == nullptr || *value == '\0') return kCodePageGbk;
    return CodePageFromName(value).value_or(kCodePageGbk);
}

std::atomic<CodePage>& AnsiCodePageSlot() {
    // A function-local static is initialized at the first call, once even with several threads.
    // Later changes to the environment variable therefore have no effect.
    static std::atomic<CodePage> slot{ReadAnsiCodePageFromEnvironment()};
    return slot;
}

// ICU converters keep state and are not shareable between threads: each thread keeps its own.
class ConverterCache {
  public:
    // The cache is thread_local in ConverterFor, so this runs when the thread ends and closes the
    // converters that thread opened.
    ~ConverterCache() {
        for (auto& [codePage, converter] : converters_) Icu().ucnv_close(converter);
    }

    // The cache keeps ownership: callers must not close the converter or hand it to another
    // thread. Null is returned when ICU cannot open it; the failure is not stored, so the next
    // call tries again.
    UConverter* Get(CodePage codePage) {
        auto found = converters_.find(codePage);
        if (found != converters_.end()) {
            // Clears any state from an earlier conversion, such as a half-read character or an
            // active ISO-2022 character set, before the converter is reused.
            Icu().ucnv_reset(found->second);
            return found->second;
        }
        const CodePageEntry* entry = FindEntry(codePage);
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter =
            Icu().ucnv_open(entry ? entry->converterName : "windows-936", &status);
        if (U_FAILURE(status) || converter == nullptr) return nullptr;
        // ICU functions do nothing when the status passed in is already a failure, so each step
        // starts from a fresh one.
        status = U_ZERO_ERROR;
        // Characters the code page lacks are then written as "?" rather than as the converter's
        // own substitute. This concerns encoding; malformed input still decodes to U+FFFD.
        Icu().ucnv_setSubstChars(converter, "?", 1, &status);
        // Stored under the number asked for, even when the fallback converter was opened, so an
        // unlisted number is also found at the next call.
        converters_.emplace(codePage, converter);
        return converter;
    }

  private:
    std::unordered_map<CodePage, UConverter*> converters_;
};

UConverter* ConverterFor(CodePage codePage) {
    thread_local ConverterCache cache;
    return cache.Get(codePage);
}

// One UTF-8 sequence: its code point and length when well-formed; otherwise the length of its
// maximal well-formed prefix (at least one byte), which one U+FFFD replaces.
struct Utf8Sequence {
    // Zero when the sequence is not valid, which looks like a real U+0000; check valid first.
    char32_t codePoint;
    // At least 1 in each case, so a loop that advances by it makes progress on any input.
    size_t length;
    bool valid;
};

// Reads the sequence at [data] ([size] > 0 bytes left) by the well-formed byte ranges of UTF-8:
// no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Sequence ReadUtf8Sequence(const unsigned char* data, size_t size) {
    const unsigned char lead = data[0];
    if (lead < 0x80) return {lead, 1, true};
    size_t trailing = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; the first
    // two-byte character, U+0080, is C2 80.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        // E0 9F BF would give U+07FF, which fits in two bytes.
        if (lead == 0xE0) low = 0xA0;   // shorter forms are overlong
        // ED A0 80 would give U+D800.
        if (lead == 0xED) high = 0x9F;  // beyond are the surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // shorter forms are overlong
        // F4 90 80 80 would give 0x110000.
        if (lead == 0xF4) high = 0x8F;  // beyond is above U+10FFFF
    } else {
        // A stray trailing byte, 0xC0, 0xC1 or anything from 0xF5 up cannot start a sequence and
        // is consumed alone.
        return {0, 1, false};
    }
    for (size_t at = 1; at <= trailing; ++at) {
        // Input cut short: E4 B8 at the end gives length 2, so the two bytes together become one
        // U+FFFD.
        if (at >= size) return {0, at, false};
        const unsigned char byte = data[at];
        const bool inRange = at == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        // The offending byte is not counted, so the caller reads it again as a possible start: E4
        // 41 gives U+FFFD and then "A".
        if (!inRange) return {0, at, false};
        // Each trailing byte adds six bits: E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {codePoint, trailing + 1, true};
}

void AppendCodePoint(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text.push_back(static_cast<char16_t>(c));
    } else {
        // Above U+FFFF the value less 0x10000 is split into two halves of ten bits: U+1F600 leaves
        // 0xF600, giving D83D and DE00.
        text.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        text.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
}

// True for empty input. The cast is needed because a signed char from 0x80 up is negative and
// would pass the comparison.
bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

CodePage AnsiCodePage() {
    // Relaxed order is enough, because the number stands alone and no other data is published
    // through it.
    return AnsiCodePageSlot().load(std::memory_order_relaxed);
}

void SetAnsiCodePage(CodePage codePage) {
    // Takes effect for later conversions on all threads. Cached converters need no flushing, as
    // they are keyed by their own code page.
    AnsiCodePageSlot().store(codePage, std::memory_order_relaxed);
}

std::optional<CodePage> CodePageFromName(std::string_view name) {
    std::string lower(name);
    // Folds A to Z by hand, so the result does not depend on the C locale.
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    // Blanks and quotes are stripped at both ends, so a quoted "UTF-8" still matches. If nothing
    // else is there, this line empties the string, and the next one computes npos + 1 = 0 and
    // erases nothing more.
    lower.erase(0, lower.find_first_not_of(" \t\"'"));
    lower.erase(lower.find_last_not_of(" \t\"'") + 1);
    if (lower.empty()) return std::nullopt;
    for (const auto& entry : kCodePages) {
        std::string_view aliases = entry.aliases;
        while (!aliases.empty()) {
            size_t bar = aliases.find('|');
            std::string_view alias = aliases.substr(0, bar);
            // Whole aliases are compared, so "936" does not match inside "cp936". For the last
            // alias bar is npos and substr takes the rest of the list.
            if (alias == lower) return entry.codePage;
            if (bar == std::string_view::npos) break;
            aliases.remove_prefix(bar + 1);
        }
    }
    return std::nullopt;
}

std::u16string Utf8ToText(std::string_view bytes) {
    std::u16string text;
    // Enough for any input: a sequence yields no more units than it has bytes, four bytes giving
    // two units and a malformed prefix one.
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        if (data[at] < 0x80) {
            // Fast path: a run of ASCII goes in through a small buffer, not unit by unit.
            char16_t run[256];
            size_t count = 0;
            // A run longer than the buffer is continued by the next pass of the outer loop.
            while (at < bytes.size() && data[at] < 0x80 && count < std::size(run)) {
                run[count++] = static_cast<char16_t>(data[at++]);
            }
            text.append(run, count);
            continue;
        }
        const Utf8Sequence sequence = ReadUtf8Sequence(data + at, bytes.size() - at);
        AppendCodePoint(text, sequence.valid ? sequence.codePoint : 0xFFFD);
        at += sequence.length;
    }
    return text;
}

std::string TextToUtf8(std::u16string_view text) {
    std::string bytes;
    // A starting size only: a unit outside ASCII takes two or three bytes, so the string may still
    // grow.
    bytes.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at) {
        char32_t c = text[at];
        if (c < 0x80) {
            // Fast path: a run of ASCII goes out through a small buffer, not byte by byte.
            char run[256];
            size_t count = 0;
            while (at < text.size() && text[at] < 0x80 && count < sizeof run) {
                run[count++] = static_cast<char>(text[at++]);
            }
            bytes.append(run, count);
            --at;  // the loop steps past the last unit of the run
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate pair is one character; a lone surrogate half becomes U+FFFD.
            const bool paired = c <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
                                text[at + 1] <= 0xDFFF;
            // The increment consumes the second half, and happens only for a pair. D83D DE00 gives
            // 0x10000 + 0xF400 + 0x200 = U+1F600; halves in the wrong order become two U+FFFD.
            c = paired ? 0x10000 + ((c - 0xD800) << 10) + (text[++at] - 0xDC00) : 0xFFFD;
        }
        // The branches write everything but the last byte, which has the same form for all lengths
        // and is added after them. U+00E9 becomes C3 here and A9 there.
        if (c < 0x800) {
            bytes.push_back(static_cast<char>(0xC0 | (c >> 6)));
        } else if (c < 0x10000) {
            bytes.push_back(static_cast<char>(0xE0 | (c >> 12)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        } else {
            bytes.push_back(static_cast<char>(0xF0 | (c >> 18)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            bytes.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        }
        bytes.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return bytes;
}

// Uses the same reader as Utf8ToText, so it is true exactly when that function has no malformed
// sequence to replace. Empty input is valid.
bool IsValidUtf8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at < bytes.size();) {
        if (data[at] < 0x80) {
            ++at;
            continue;
        }
        const Utf8Sequence sequence = ReadUtf8Sequence(data + at, bytes.size() - at);
        if (!sequence.valid) return false;
        at += sequence.length;
    }
    return true;
}

std::u16string DecodeBytes(std::string_view bytes, CodePage codePage) {
    if (bytes.empty()) return {};
    if (codePage == kCodePageUtf8) return Utf8ToText(bytes);
    if (codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE) {
        // An odd last byte is dropped. Units are copied as they stand, so lone surrogates and a
        // byte order mark are kept.
        std::u16string text(bytes.size() / 2, u'\0');
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned low = data[2 * i], high = data[2 * i + 1];
            // The bytes 4E 2D are first read as low 4E and high 2D; swapped, they give U+4E2D.
            if (codePage == kCodePageUtf16BE) std::swap(low, high);
            text[i] = static_cast<char16_t>(low | (high << 8));
        }
        return text;
    }
    // Fast path: every code page we name is ASCII-compatible, except the stateful ISO-2022.
    if (codePage != 50220 && IsAscii(bytes)) return std::u16string(bytes.begin(), bytes.end());
    UConverter* converter = ConverterFor(codePage);
    if (converter == nullptr) return std::u16string(bytes.begin(), bytes.end());
    // Room for one unit per byte and a terminator; the overflow branch below covers the rest.
    std::u16string text(bytes.size() + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = Icu().ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()),
                                         bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the full length needed, so a second conversion of the
        // whole input fits; the extra unit is for the terminator.
        text.assign(static_cast<size_t>(length) + 1, u'\0');
        status = U_ZERO_ERROR;
        length = Icu().ucnv_toUChars(converter, text.data(), static_cast<int32_t>(text.size()),
                                     bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    }
    // Cuts off the terminator and unused space. If ICU reports a failure the result is empty, not
    // partial.
    text.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
    return text;
}

std::string EncodeText(std::u16string_view text, CodePage codePage) {
    if (text.empty()) return {};
    if (codePage == kCodePageUtf8) return TextToUtf8(text);
    if (codePage == kCodePageUtf16LE || codePage == kCodePageUtf16BE) {
        std::string bytes(text.size() * 2, '\0');
        for (size_t i = 0; i < text.size(); ++i) {
            char low = static_cast<char>(text[i] & 0xFF), high = static_cast<char>(text[i] >> 8);
            // U+4E2D is written as 2D 4E in little-endian and as 4E 2D in big-endian order.
            bytes[2 * i] = codePage == kCodePageUtf16BE ? high : low;
            bytes[2 * i + 1] = codePage == kCodePageUtf16BE ? low : high;
        }
        return bytes;
    }
    // ISO-2022-JP switches character sets by escape sequences, so its text goes through the
    // converter even when each unit is below 0x80.
    bool ascii = codePage != 50220 &&
                 std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
    if (ascii) return std::string(text.begin(), text.end());
    UConverter* converter = ConverterFor(codePage);
    // One "?" per code unit, so a surrogate pair gives two.
    if (converter == nullptr) return std::string(text.size(), '?');
    // Generous for most text, but ISO-2022-JP alternating ASCII and kanji needs 1 + 3 + 2 + 3 = 9
    // bytes for two units with its escapes, more than the 8 counted here; long text of that kind
    // takes the second pass.
    std::string bytes(text.size() * 4 + 8, '\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        Icu().ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                              text.data(), static_cast<int32_t>(text.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        bytes.assign(static_cast<size_t>(length) + 1, '\0');
        status = U_ZERO_ERROR;
        length = Icu().ucnv_fromUChars(converter, bytes.data(), static_cast<int32_t>(bytes.size()),
                                       text.data(), static_cast<int32_t>(text.size()), &status);
    }
    // As in DecodeBytes, a failed conversion gives an empty string, which callers cannot tell from
    // empty text.
    bytes.resize(U_SUCCESS(status) || status == U_STRING_NOT_TERMINATED_WARNING
                     ? static_cast<size_t>(length)
                     : 0);
    return bytes;
}

}  // namespace kolvane
