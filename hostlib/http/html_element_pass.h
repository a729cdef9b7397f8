// The passes of Html2Txt that remove whole elements ("<script ...> ... </script>") and
// comments, done on TRegExp in linear time.
#pragma once

#include <string_view>

namespace kolvane {

class TRegExp;

// Replaces every element that [opening] begins and [closing] ends in [regExp]'s subject by
// [replacement] (taken literally), left to right, exactly as a replace-all of
// "OPENING[\s\S]*?CLOSING" would. [opening] has one group per alternative, exactly one of which
// takes part in a match; in [closing], "\1" stands for the text that group matched (so
// "<\/\1>" closes "<script" with "</script>", case ignored as everywhere).
//
// A single search for the whole element goes over the rest of the page again for every opening
// that has no closing after it (an <option> without </option> among thousands), which is
// quadratic, and an unclosed comment before megabytes of page is one attempt over all of them.
// Here each opening is found on its own and its closing is searched for from its end; once an
// alternative finds no closing after one opening it cannot find one after any later opening,
// so it is not tried again. Polls the stop request at every opening. Returns whether anything
// matched.
bool ReplaceClosedElements(TRegExp& regExp, std::string_view opening, std::string_view closing,
                           std::string_view replacement);

}  // namespace kolvane
