// The passes of Html2Txt that remove whole elements ("<script ...> ... </script>") and
// comments, done on TRegExp in linear time.
#pragma once

#include <string_view>

namespace kolvane {

class TRegExp;

// Replaces every match of [pattern] in [regExp]'s subject by [replacement] (taken literally),
// left to right, exactly as a replace-all would, for a pattern of the form
// "OPENING ... lazily ... CLOSING" whose closing depends only on which alternative of the
// opening matched. [opening] is a pattern for the opening alone with one group per alternative,
// in which exactly one group takes part in a match.
//
// A single search for such a pattern goes over the rest of the page again for every opening
// that has no closing after it (an <option> without </option> among thousands), which is
// quadratic. Here each opening is tried on its own, and once an alternative finds no closing
// after one opening it cannot find one after any later opening, so it is not tried again.
// Polls the stop request at every opening. Returns whether anything matched.
bool ReplaceClosedElements(TRegExp& regExp, std::string_view opening, std::string_view pattern,
                           std::string_view replacement);

}  // namespace kolvane
