// The replacement syntax of TRegExp's ReplaceAll: group references and case changes.
//
//   $1 .. $9, \1 .. \9, $0, $&   a group's text (group 0 is the whole match)
//   ${name}, \g<name>            a named group's text (digits name a group by number)
//   $$, \$                       a dollar sign
//   \\                           a backslash
//   \U \L \F \I (or \u \l \f \i) the case of the next group inserted: upper, lower, first
//                                character upper and the rest lower, each word's first
//                                character upper and the rest lower
//
// Every other character is copied as it is, a lone "$" or "\" included. A reference to a group
// that the pattern lacks, or that did not take part in the match, inserts nothing.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

class TRegExp;

// Appends [replacement] to [out] with its references expanded from the current match of
// [regExp].
void AppendExpandedReplacement(std::string& out, std::string_view replacement, TRegExp& regExp);

}  // namespace kolvane
