// Whole-element removal on TRegExp, trying each opening once and each dead alternative never.
#include "hostlib/http/html_element_pass.h"

#include <string>
#include <vector>

#include "hostlib/regex/reg_exp.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

// The alternative (1-based group) that took part in the current match of [regExp].
int MatchedAlternative(const TRegExp& regExp, int alternatives) {
    for (int group = 1; group <= alternatives; ++group) {
        if (!regExp.Group(group).empty()) return group;
    }
    return 0;
}

}  // namespace

bool ReplaceClosedElements(TRegExp& regExp, std::string_view opening, std::string_view pattern,
                           std::string_view replacement) {
    const std::int32_t options = regExp.Options();
    const std::string openingPattern(opening);
    const std::string wholePattern(pattern);
    const std::string& subject = regExp.Subject();  // unchanged until the end
    std::string result;
    std::size_t copied = 0;
    std::size_t from = 0;  // 0-based byte where the next opening is looked for
    bool replaced = false;
    std::vector<bool> dead;
    int alternatives = -1;
    int alive = 0;
    for (;;) {
        ThrowIfStopRequested();
        regExp.SetOptions(options);
        regExp.SetPattern(openingPattern);
        regExp.SetStart(static_cast<std::int64_t>(from) + 1);
        if (!regExp.MatchAgain()) break;
        if (alternatives < 0) {
            alternatives = regExp.GroupCount();
            alive = alternatives;
            dead.assign(static_cast<std::size_t>(alternatives) + 1, false);
        }
        const std::size_t at = regExp.MatchedOffset();
        const int alternative = MatchedAlternative(regExp, alternatives);
        // The next opening may begin inside this one only when this one is not removed; the
        // openings begin with an ASCII character, so one byte on is the next character.
        from = at + 1;
        if (dead[static_cast<std::size_t>(alternative)]) continue;
        regExp.SetPattern(wholePattern);
        regExp.SetOptions(options | kRegExpAnchored);
        regExp.SetStart(static_cast<std::int64_t>(at) + 1);
        if (!regExp.MatchAgain()) {
            dead[static_cast<std::size_t>(alternative)] = true;
            if (--alive == 0) break;
            continue;
        }
        if (!replaced) result.reserve(subject.size());
        replaced = true;
        result.append(subject, copied, at - copied);
        result.append(replacement);
        copied = at + regExp.MatchedLength();
        from = copied;
    }
    regExp.SetOptions(options);
    regExp.SetPattern(wholePattern);
    if (!replaced) return false;
    result.append(subject, copied, std::string::npos);
    regExp.SetSubject(std::move(result));
    return true;
}

}  // namespace kolvane
