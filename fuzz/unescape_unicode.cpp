// Fuzzes the %XX / %uXXXX unescaper on the input read as UTF-16 code units: it never grows the
// text, and unescaping what the escaper made gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/url_coding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    const std::u16string unescaped = kolvane::UnescapeUnicode(text);
    if (unescaped.size() > text.size()) std::abort();
    // Text without "%" has nothing to unescape.
    if (text.find(u'%') == std::u16string::npos && unescaped != text) std::abort();

    if (kolvane::UnescapeUnicode(kolvane::EscapeUnicode(text)) != text) std::abort();
    return 0;
}
