// The text an HTML document shows in its body, read from a parsed document tree: what the
// useIE variant of Html2Txt takes in place of the system's HTML document object.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The rendered text of the body of the HTML document [html] (UTF-8): runs of white space
// shown as one blank, <br> as a line break, block elements (paragraphs, divisions, list items,
// headings, table rows, ...) on lines of their own with a blank line around paragraphs,
// table cells of one row separated by a TAB, preformatted text kept as it is; hidden elements
// (script, style, template, head) left out; character references decoded. Lines end in CR LF.
// The result is UTF-8. Polls the run's stop request while it walks a large document.
std::string BodyInnerText(std::string_view html);

}  // namespace kolvane
