// Html2Txt: an HTML page turned into plain text by a fixed chain of regular-expression passes
// on TRegExp (elements that show nothing and comments removed, every other tag a line break),
// the entity table, the decimal character references (or, in the useIE variant, the body text
// of the parsed document), and the clean-up of blank lines and spaces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

class TfsMethodHelper;
class Variant;

// Whether [text] holds a "<" and a ">"; text without both is not converted at all.
bool HoldsMarkup(std::u16string_view text);

// The plain text of [html]. Text that does not hold markup comes back unchanged; otherwise the
// result is trimmed, its lines end in CR LF and it ends with one CR LF. [freeSpace] 1 removes
// empty and blank lines, 2 or more also the spaces (ASCII and U+3000) that begin or end a line.
// Polls the run's stop request between passes and between the matches of a pass.
std::u16string HtmlToText(std::u16string_view html, int freeSpace, bool useIE);

// The handler of Html2Txt(s, freespace, useIE) in the runner's function table: the result is a
// narrow String in the ANSI code page (s itself, as given, when it holds no markup).
Variant Html2TxtFunction(void* context, std::int32_t, TfsMethodHelper& caller);

}  // namespace kolvane
