// TRegExp: the program's regular-expression object, over PCRE2 (8-bit code units, UTF-8).
//
// An object holds a pattern, a subject, a 1-based byte position `start` where the next
// MatchAgain begins, a remembered replacement text and the current match (or none). Every
// object compiles with the same options: UTF-8, newline "any", case-insensitive and multi-line;
// the published Options set may add the others of the component's option set.
//
// Positions are bytes of the UTF-8 subject, but a match never begins or ends inside a
// character: after an empty match the next search starts one whole character further on.
// Compiled patterns are shared through a small per-thread cache, so a routine that makes a
// fresh object for every call (RegMatch in a loop) does not compile and JIT-compile again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/component.h"

struct pcre2_real_match_data_8;

namespace kolvane {

// Error class and message texts of the regular-expression object.
inline constexpr const char* kRegExpErrorClass = "ERegularExpressionError";
inline constexpr const char* kRegExpNoMatch = "There must be a successful match first";
// %d: the byte offset in the pattern; %s: PCRE2's message.
inline constexpr const char* kRegExpCompileError =
    "TPerlRegEx.Compile() - Error in regex at offset %d: %s";
// The part of a compile error's message that the pick routines leave out of their log line.
inline constexpr const char* kRegExpCompilePrefix = "TPerlRegEx.Compile() - ";

// The option set (the published Options property): bit values.
enum RegExpOption : std::int32_t {
    kRegExpCaseLess = 1,
    kRegExpMultiLine = 2,
    kRegExpSingleLine = 4,
    kRegExpExtended = 8,
    kRegExpAnchored = 16,
    kRegExpUnGreedy = 32,
    kRegExpNoAutoCapture = 64,
};
// What every object starts with: case-insensitive and multi-line.
inline constexpr std::int32_t kRegExpDefaultOptions = kRegExpCaseLess | kRegExpMultiLine;

// The largest subject an object takes (64 MiB); a larger one raises a clear error.
inline constexpr std::size_t kRegExpMaxSubjectBytes = std::size_t{64} << 20;

class CompiledPattern;
class SearchBudget;

class TRegExp final : public TComponent {
  public:
    TRegExp();
    ~TRegExp() override;
    std::string ClassName() const override { return "TRegExp"; }

    // The pattern's UTF-8 bytes; compiled at the next match after it changes.
    const std::string& Pattern() const { return pattern_; }
    void SetPattern(std::string pattern);
    // The subject's UTF-8 bytes. Setting it makes start 1 and drops the current match. Raises
    // for a subject larger than kRegExpMaxSubjectBytes.
    const std::string& Subject() const { return subject_; }
    void SetSubject(std::string subject);
    // The 1-based byte position where MatchAgain begins; values below 1 give 1.
    std::int64_t Start() const { return start_; }
    void SetStart(std::int64_t start) { start_ = start < 1 ? 1 : start; }
    // The replacement text ReplaceAll uses when given none.
    const std::string& Replacement() const { return replacement_; }
    void SetReplacement(std::string replacement) { replacement_ = std::move(replacement); }
    // The option set (RegExpOption bits); changing it recompiles at the next match.
    std::int32_t Options() const { return options_; }
    void SetOptions(std::int32_t options);

    // Searches the whole subject from its first byte. On success start is the position after
    // the match (one character further for an empty match). Raises the compile error for a
    // pattern that does not compile and a clear error when the match limits or the call's
    // budget (see SearchBudget) are exceeded; a stop request ends it with RunStopped.
    bool Match();
    // The same from start; fails at once when start lies beyond the end of the subject.
    bool MatchAgain();
    bool FoundMatch() const { return matched_; }
    // Group 0 of the current match; raises "There must be a successful match first" without.
    std::string_view MatchedText() const;
    // The 0-based byte offset and length of group 0 of the current match (same error).
    std::size_t MatchedOffset() const;
    std::size_t MatchedLength() const;
    // The number of groups of the pattern, group 0 not counted (same error without a match).
    int GroupCount() const;
    // Group [index] of the current match; "" when [index] is above GroupCount or the group
    // did not take part (same error without a match).
    std::string_view Group(int index) const;
    // The number of the group named [name] (UTF-8), negative when there is none. Compiles the
    // pattern when needed.
    int GroupIndex(std::string_view name);
    // When Match fails: false, nothing changed. Otherwise a non-empty [replacement] becomes the
    // remembered one, every match is replaced by it with its group references expanded, and
    // the result becomes the subject; true. The object then holds no match.
    bool ReplaceAll(std::string_view replacement);
    // The texts before, between and after the matches (the whole subject when none).
    std::vector<std::string> Split();

  private:
    class BudgetScope;

    // Compiles (or takes from the cache) the pattern when it changed; raises its error.
    void Prepare();
    // Searches from byte [offset]; sets the current match and start.
    bool Search(std::size_t offset);
    const std::size_t* Ovector() const;
    void RequireMatch() const;

    std::string pattern_;
    std::string subject_;
    std::string replacement_;
    std::int64_t start_ = 1;
    std::int32_t options_ = kRegExpDefaultOptions;
    bool matched_ = false;
    bool subjectChecked_ = false;  // the subject was found to be valid UTF-8
    std::shared_ptr<const CompiledPattern> compiled_;
    pcre2_real_match_data_8* matchData_ = nullptr;  // owned; sized for compiled_
    std::uint32_t matchDataPairs_ = 0;
    SearchBudget* budget_ = nullptr;  // the running call's, while one runs
};

// A new object with the fixed options and no owner; a non-empty [regex] becomes the pattern
// and a non-empty [source] the subject, both as UTF-8.
std::unique_ptr<TRegExp> CreateRegExp(std::u16string_view regex, std::u16string_view source);

}  // namespace kolvane
