// Fuzz target: HtmlToText on arbitrary text. The first byte picks freespace (-1 to 2) and the
// useIE variant; the rest is the page, read as UTF-8 (malformed bytes become U+FFFD).
// Properties checked, beyond running clean:
//   - text without both "<" and ">" comes back unchanged;
//   - otherwise the result is trimmed and ends with exactly one CR LF;
//   - freespace 1 leaves no empty or blank line before the last;
//   - a page without "&" (so nothing decodes to "<" or ">") keeps no tag: no "<" is followed
//     by a ">" on the same line (the regular expressions' "." stops at every line end);
//   - conversion to the ANSI code page (what the script receives) does not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "hostlib/http/html_to_text.h"
#include "util/charset.h"

namespace {

// The line ends of the regular expressions' "any" convention.
bool IsLineEnd(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' ||
           c == u'\u2028' || c == u'\u2029';
}

// The white space of "[\s\u3000]" in the blank-line pattern.
bool IsBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r' ||
           c == u'\u3000';
}

bool HasBlankLine(std::u16string_view text) {
    for (std::size_t at = text.find(u"\r\n"); at != std::u16string_view::npos;
         at = text.find(u"\r\n", at + 1)) {
        // Any CR LF after it with only blanks between makes a blank line.
        std::size_t next = at + 2;
        while (next < text.size()) {
            if (next + 1 < text.size() && text[next] == u'\r' && text[next + 1] == u'\n') {
                return true;
            }
            if (!IsBlank(text[next])) break;
            ++next;
        }
    }
    return false;
}

bool HasTag(std::u16string_view text) {
    bool open = false;
    for (const char16_t c : text) {
        if (IsLineEnd(c)) open = false;
        if (c == u'<') open = true;
        if (c == u'>' && open) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int freeSpace = data[0] % 4 - 1;
    const bool useIE = (data[0] & 4) != 0;
    const std::u16string html =
        kolvane::Utf8ToText(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    const std::u16string text = kolvane::HtmlToText(html, freeSpace, useIE);

    if (!kolvane::HoldsMarkup(html)) {
        if (text != html) std::abort();
        return 0;
    }
    if (text.size() < 2 || text.substr(text.size() - 2) != u"\r\n") std::abort();
    const std::u16string_view body = std::u16string_view(text).substr(0, text.size() - 2);
    if (!body.empty() && (body.front() <= u' ' || body.back() <= u' ')) std::abort();
    // (The line end added after the trim may close a last line of ideographic spaces.)
    if (freeSpace == 1 && HasBlankLine(body)) std::abort();
    if (!useIE && html.find(u'&') == std::u16string::npos && HasTag(text)) std::abort();
    kolvane::TextToAnsi(text);
    return 0;
}
