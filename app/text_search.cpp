// TextSearch: the find bar's searches over TRegExp.
#include "app/text_search.h"

#include "hostlib/regex/reg_exp.h"
#include "hostlib/regex/replacement_text.h"

namespace kolvane {

// Works byte by byte, which UTF-8 allows because no byte of a multi-byte character equals an ASCII
// special. "a.b" becomes "a\.b"; twice the length is the worst case reserved.
std::string EscapeForPattern(std::string_view text) {
    static constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (const char c : text) {
        if (kSpecial.find(c) != std::string_view::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

TextSearch::TextSearch(std::string_view what, SearchOptions options)
    : regExp_(std::make_unique<TRegExp>()), regularExpression_(options.regularExpression) {
    std::string pattern = options.regularExpression ? std::string(what) : EscapeForPattern(what);
    // The group keeps an alternation whole: without it "a|b" would become "\ba|b\b", with one
    // boundary on each side only.
    if (options.wholeWord) pattern = "\\b(?:" + pattern + ")\\b";
    regExp_->SetPattern(std::move(pattern));
    regExp_->SetOptions(options.matchCase ? kRegExpMultiLine
                                          : (kRegExpMultiLine | kRegExpCaseLess));
}

TextSearch::~TextSearch() = default;

void TextSearch::SetSubject(std::string subject) {
    regExp_->SetSubject(std::move(subject));
}

std::optional<TextMatch> TextSearch::Next(std::size_t from) {
    // SetStart counts from 1, the offsets here from 0.
    regExp_->SetStart(static_cast<std::int64_t>(from) + 1);
    while (regExp_->MatchAgain()) {
        // An empty match moves start one character on; the search goes on from there.
        if (regExp_->MatchedLength() > 0) {
            return TextMatch{regExp_->MatchedOffset(), regExp_->MatchedLength()};
        }
    }
    return std::nullopt;
}

std::optional<TextMatch> TextSearch::FindForward(std::size_t from, std::size_t limit) {
    const std::optional<TextMatch> match = Next(from);
    // The limit does not cut the subject, so "\b" and lookaheads still see the text beyond it.
    if (!match || match->End() > limit) return std::nullopt;
    return match;
}

// Walks forward from [limit] and keeps the last match that fits, as the expression is only run
// forwards. Matches do not overlap: for "aa" in "aaa" with [limit] 0 and [before] 3 the result is
// offset 0, not 1. The loop ends because Next returns no empty match.
std::optional<TextMatch> TextSearch::FindBackward(std::size_t before, std::size_t limit) {
    std::optional<TextMatch> last;
    std::size_t from = limit;
    while (const std::optional<TextMatch> match = Next(from)) {
        if (match->End() > before) break;
        last = match;
        from = match->End();
    }
    return last;
}

std::string TextSearch::ReplacementFor(const TextMatch& match, std::string_view replacement) {
    if (!regularExpression_) return std::string(replacement);
    // The groups are those of [match]: search again from its start to make it current.
    const std::optional<TextMatch> again = Next(match.offset);
    std::string expanded;
    // Groups are expanded only if the repeated search lands on the same offset; otherwise the
    // result is empty.
    if (again && again->offset == match.offset) {
        AppendExpandedReplacement(expanded, replacement, *regExp_);
    }
    return expanded;
}

std::vector<TextReplacement> TextSearch::ReplaceAllIn(std::size_t begin, std::size_t end,
                                                      std::string_view replacement) {
    std::vector<TextReplacement> replacements;
    std::size_t from = begin;
    while (const std::optional<TextMatch> match = Next(from)) {
        if (match->End() > end) break;
        std::string text;
        if (regularExpression_) {
            // Next left this match current, so its groups must be read before the loop searches
            // again.
            AppendExpandedReplacement(text, replacement, *regExp_);
        } else {
            text = replacement;
        }
        // Offsets refer to the unchanged subject: replacing "a" by "bb" in "a.a" gives offsets 0
        // and 2. Applying the list from last to first keeps the earlier offsets valid.
        replacements.push_back(TextReplacement{match->offset, match->length, std::move(text)});
        from = match->End();
    }
    return replacements;
}

}  // namespace kolvane
