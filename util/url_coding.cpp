// Percent-encoding of URL bytes and the %XX / %uXXXX escape form of UTF-16 text.
#include "util/url_coding.h"

#include <type_traits>

#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";

// The value of hexadecimal digit [c] in either letter case, or -1.
int HexValue(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The value of the [count] hexadecimal digits of [s] at [position], or -1 when they are not
// all there or not all hexadecimal.
template <typename StringView>
long HexNumberAt(StringView s, std::size_t position, std::size_t count) {
    if (position > s.size() || s.size() - position < count) return -1;
    long value = 0;
    for (std::size_t k = 0; k < count; ++k) {
        // Bytes are read unsigned so that a high byte is never taken for a digit.
        const int digit = HexValue(
            static_cast<std::make_unsigned_t<typename StringView::value_type>>(s[position + k]));
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool IsUrlUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

bool IsAsciiLetterOrDigit(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

void AppendHex(std::u16string& out, unsigned value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::u16string UrlDecodeBytes(std::string_view data) {
    std::u16string result;
    result.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char byte = data[i];
        if (byte == '%') {
            const long value = HexNumberAt(data, i + 1, 2);
            if (value < 0) Raise("EConvertError", kInvalidHexDigitInUrl);
            result.push_back(static_cast<char16_t>(value));
            i += 2;
        } else if (byte == '+') {
            result.push_back(u' ');
        } else if (static_cast<unsigned char>(byte) < 0x80) {
            // Fast path: ASCII is the same in every ANSI code page we support.
            result.push_back(static_cast<char16_t>(byte));
        } else {
            result.append(AnsiToText(data.substr(i, 1)));
        }
    }
    return result;
}

std::u16string UrlEncodeBytes(std::string_view data, bool spaceAsPlus) {
    std::u16string result;
    result.reserve(data.size() * 3);
    for (const char byte : data) {
        const auto c = static_cast<unsigned char>(byte);
        if (IsUrlUnreserved(c)) {
            result.push_back(static_cast<char16_t>(c));
        } else if (c == ' ' && spaceAsPlus) {
            result.push_back(u'+');
        } else {
            result.push_back(u'%');
            AppendHex(result, c, 2);
        }
    }
    return result;
}

std::u16string EscapeUnicode(std::u16string_view s) {
    std::u16string result;
    result.reserve(s.size() * 3);
    for (const char16_t c : s) {
        if (IsAsciiLetterOrDigit(c)) {
            result.push_back(c);
        } else if (c > 255) {
            result.append(u"%u");
            AppendHex(result, c, 4);
        } else {
            result.push_back(u'%');
            AppendHex(result, c, 2);
        }
    }
    return result;
}

std::u16string UnescapeUnicode(std::u16string_view s) {
    std::u16string result;
    result.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] == u'%') {
            if (i + 1 < s.size() && s[i + 1] == u'u') {
                const long value = HexNumberAt(s, i + 2, 4);
                if (value >= 0) {
                    result.push_back(static_cast<char16_t>(value));
                    i += 6;
                    continue;
                }
            } else {
                const long value = HexNumberAt(s, i + 1, 2);
                if (value >= 0) {
                    result.push_back(static_cast<char16_t>(value));
                    i += 3;
                    continue;
                }
            }
        }
        // Plain characters, and a "%" whose escape is incomplete, are copied.
        result.push_back(s[i]);
        ++i;
    }
    return result;
}

}  // namespace kolvane
