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

// [closing] with "\1" standing for [text], taken literally.
std::string ClosingPattern(std::string_view closing, std::string_view text) {
    std::string pattern(closing);
    const std::size_t at = pattern.find("\\1");
    if (at != std::string::npos) pattern.replace(at, 2, "\\Q" + std::string(text) + "\\E");
    return pattern;
}

}  // namespace

bool ReplaceClosedElements(TRegExp& regExp, std::string_view opening, std::string_view closing,
                           std::string_view replacement) {
    const std::string openingPattern(opening);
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
        regExp.SetPattern(openingPattern);
        regExp.SetStart(static_cast<std::int64_t>(from) + 1);
        if (!regExp.MatchAgain()) break;
        if (alternatives < 0) {
            alternatives = regExp.GroupCount();
            alive = alternatives;
            dead.assign(static_cast<std::size_t>(alternatives) + 1, false);
        }
        const std::size_t at = regExp.MatchedOffset();
        const std::size_t openingEnd = at + regExp.MatchedLength();
        const int alternative = MatchedAlternative(regExp, alternatives);
        // The next opening may begin inside this one only when this one is not removed; the
        // openings begin with an ASCII character, so one byte on is the next character.
        from = at + 1;
        if (dead[static_cast<std::size_t>(alternative)]) continue;
        regExp.SetPattern(ClosingPattern(closing, regExp.Group(alternative)));
        regExp.SetStart(static_cast<std::int64_t>(openingEnd) + 1);
        if (!regExp.MatchAgain()) {
            dead[static_cast<std::size_t>(alternative)] = true;
            if (--alive == 0) break;
            continue;
        }
        if (!replaced) result.reserve(subject.size());
        replaced = true;
        result.append(subject, copied, at - copied);
        result.append(replacement);
        copied = regExp.MatchedOffset() + regExp.MatchedLength();
        from = copied;
    }
    regExp.SetPattern(openingPattern);
    if (!replaced) return false;
    result.append(subject, copied, std::string::npos);
    regExp.SetSubject(std::move(result));
    return true;
}

}  // namespace kolvane
