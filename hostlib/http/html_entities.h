// The two decoding steps of Html2Txt that work on text rather than on patterns: the fixed
// entity table and the decimal character references.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

// Applies the sixteen pairs of the entity table in their order, each replacing every
// occurrence of its entity, ignoring case as ReplaceTextAll does. The table maps "&amp;" twice:
// first to "&", then to ";", so the second row only meets the "&amp;" that the first produced
// (from "&amp;amp;"). "&reg;" becomes "®". Polls the run's stop request between rows.
void ReplaceTableEntities(std::u16string& text);

// Decodes the decimal character references "&#NNN" of [text]: up to seven digits are read,
// the character is the number modulo 65536, and the one character after the digits (normally
// the ";") is dropped with them. "&#" not followed by a digit stays, but loses the character
// after it. Nothing when the text ends in "&#", which cannot be read as a number. Polls the
// run's stop request.
std::optional<std::u16string> DecodeCharRefs(std::u16string_view text);

}  // namespace kolvane
