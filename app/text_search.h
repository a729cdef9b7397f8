// TextSearch: finding and replacing in the editor's text with the same regular expressions
// scripts use (TRegExp over PCRE2), so a pattern tried in the find bar means what it means in a
// script.
//
// Offsets are bytes of the UTF-8 text, which are also the editor's positions. A search for
// plain text is a pattern with every special character escaped; whole-word wraps the pattern
// in word boundaries; without match-case the pattern is case-insensitive. "^" and "$" match at
// line breaks, as in a script. Empty matches are never found: a search for "^" alone would not
// move the cursor.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

class TRegExp;

struct SearchOptions {
    bool matchCase = false;
    bool wholeWord = false;
    bool regularExpression = false;
};

struct TextMatch {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::size_t End() const { return offset + length; }
};

// One replacement of a replace-all: the bytes [offset, offset + length) become [text].
struct TextReplacement {
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string text;
};

class TextSearch {
  public:
    // Prepares a search for [what] (UTF-8) with [options]; an invalid regular expression
    // raises its compile error (ERegularExpressionError) at the first search.
    TextSearch(std::string_view what, SearchOptions options);
    ~TextSearch();

    // The text searched (UTF-8).
    void SetSubject(std::string subject);

    // The first match at or after [from] that ends at or before [limit].
    std::optional<TextMatch> FindForward(std::size_t from, std::size_t limit);
    // The last match that starts at or after [limit] and ends at or before [before].
    std::optional<TextMatch> FindBackward(std::size_t before, std::size_t limit);

    // What [match] (a match found by this search) is replaced by: for a regular expression,
    // [replacement] with its group references ($1, \1, ${name} ...) expanded; otherwise
    // [replacement] as it is.
    std::string ReplacementFor(const TextMatch& match, std::string_view replacement);

    // Every match inside [begin, end), each with its replacement text, in text order.
    std::vector<TextReplacement> ReplaceAllIn(std::size_t begin, std::size_t end,
                                              std::string_view replacement);

  private:
    // Searches from [from] for the next non-empty match; leaves it current in regExp_.
    std::optional<TextMatch> Next(std::size_t from);

    std::unique_ptr<TRegExp> regExp_;
    bool regularExpression_ = false;
};

// [text] with every character that is special in a regular expression escaped.
std::string EscapeForPattern(std::string_view text);

}  // namespace kolvane
