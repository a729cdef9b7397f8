// The entity table of Html2Txt and the decoding of decimal character references.
#include "hostlib/http/html_entities.h"

#include <array>

#include "util/stop_request.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

struct EntityRow {
    std::u16string_view entity;
    std::u16string_view replacement;
};

// Applied in this order; the fifth row meets only what the second produced.
constexpr std::array<EntityRow, 16> kEntityTable = {{
    {u"&nbsp;", u" "},
    {u"&amp;", u"&"},
    {u"&lt;", u"<"},
    {u"&gt;", u">"},
    {u"&amp;", u";"},
    {u"&quot;", u"\""},
    {u"&acute;", u"'"},
    {u"&reg;", u"\u00AE"},
    {u"&tims;", u"\u00D7"},
    {u"&divide;", u"\u00F7"},
    {u"&rdquo;", u"\u201D"},
    {u"&ldquo;", u"\u201C"},
    {u"&lsquo;", u"\u2018"},
    {u"&rsquo;", u"\u2019"},
    {u"&hellip;", u"\u2026"},
    {u"&mdash;", u"\u2014"},
}};

// The longest span from "&" to ";" that can match an entity. Upper-casing never shortens a
// character, so an occurrence in the text is no longer than the entity itself.
constexpr std::size_t kLongestEntity = 8;

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

// Whether [span] (from "&" to ";", both included) is [entity] when case is ignored the way
// ReplaceTextAll ignores it.
bool SpanIsEntity(std::u16string_view span, std::u16string_view entity) {
    bool ascii = true;
    for (char16_t c : span) ascii = ascii && c < 0x80;
    if (ascii) {
        // Fast path: ASCII upper-cases one to one.
        if (span.size() != entity.size()) return false;
        for (std::size_t i = 0; i < span.size(); ++i) {
            if (AsciiUpper(span[i]) != AsciiUpper(entity[i])) return false;
        }
        return true;
    }
    // A character such as U+017F (long s) upper-cases to an ASCII letter; leave the full
    // comparison to the shared routine. The span holds one "&" and one ";", so an occurrence
    // in it is the whole span.
    return ReplaceTextAll(span, entity, u"\x01") == u"\x01";
}

// Replaces every occurrence of [row]'s entity in [text]. An occurrence begins at an "&" and
// ends at the first ";" after it, since neither character is the upper case of another. Every
// replacement is shorter than its entity, so the text is rewritten in place.
void ReplaceEntity(std::u16string& text, const EntityRow& row) {
    static_assert(kLongestEntity >= 4, "replacements are one unit, entities at least four");
    using Traits = std::char_traits<char16_t>;
    std::size_t written = 0;  // text before [written] is final
    std::size_t read = 0;     // text from [read] on is still to be moved down
    for (std::size_t amp = text.find(u'&'); amp != std::u16string::npos;) {
        const std::size_t limit = std::min(text.size(), amp + kLongestEntity);
        std::size_t semicolon = amp + 1;
        while (semicolon < limit && text[semicolon] != u';' && text[semicolon] != u'&') {
            ++semicolon;
        }
        std::size_t next = amp + 1;
        if (semicolon < limit && text[semicolon] == u';' &&
            SpanIsEntity(std::u16string_view(text).substr(amp, semicolon + 1 - amp),
                         row.entity)) {
            const std::size_t kept = amp - read;
            if (written != read) Traits::move(&text[written], text.data() + read, kept);
            written += kept;
            for (const char16_t c : row.replacement) text[written++] = c;
            read = semicolon + 1;
            next = read;
        }
        amp = text.find(u'&', next);
    }
    if (read == 0) return;  // nothing replaced
    const std::size_t tail = text.size() - read;
    Traits::move(&text[written], text.data() + read, tail);
    text.resize(written + tail);
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

void ReplaceTableEntities(std::u16string& text) {
    for (const EntityRow& row : kEntityTable) {
        ReplaceEntity(text, row);
        ThrowIfStopRequested();
    }
}

std::optional<std::u16string> DecodeCharRefs(std::u16string_view text) {
    constexpr std::u16string_view kMarker = u"&#";
    constexpr std::size_t kMostDigits = 7;
    if (text.find(kMarker) == std::u16string_view::npos) return std::u16string(text);
    std::u16string out;
    out.reserve(text.size());
    std::u16string_view rest = text;
    StopPoll poll;
    for (std::size_t at = rest.find(kMarker); at != std::u16string_view::npos;
         at = rest.find(kMarker)) {
        poll.Tick();
        out.append(rest.substr(0, at));
        const std::u16string_view after = rest.substr(at + kMarker.size());
        // The longest run of digits, up to seven, at the start of what follows.
        std::size_t digits = 0;
        while (digits < kMostDigits && digits < after.size() && IsDigit(after[digits])) ++digits;
        if (after.empty()) return std::nullopt;  // "&#" at the end: no number to read
        // The text's end before seven characters counts as digits, so the removal below
        // reaches past the end and is cut there.
        const std::size_t taken = digits == after.size() ? kMostDigits : digits;
        if (digits == 0) {
            out.append(kMarker);
            rest.remove_prefix(std::min(rest.size(), at + kMarker.size() + 1));
            continue;
        }
        std::uint32_t code = 0;
        for (std::size_t i = 0; i < digits; ++i) code = code * 10 + (after[i] - u'0');
        out.push_back(static_cast<char16_t>(code % 65536));
        rest.remove_prefix(std::min(rest.size(), at + kMarker.size() + taken + 1));
    }
    out.append(rest);
    return out;
}

}  // namespace kolvane
