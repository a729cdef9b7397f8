// The first two words of a SQL statement, read once and without allocating, for the decisions
// taken around every statement run: whether it opens or ends a transaction, and whether it may
// change the schema.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kolvane {

class LeadingWords {
  public:
    static constexpr std::size_t kWordSize = 12;

    // Blanks and "(" before each word are skipped ("(select ...)"); a word is ASCII letters and
    // "_", lower-cased, cut after kWordSize letters (longer than any word looked for).
    explicit LeadingWords(std::string_view text);

    std::string_view First() const { return std::string_view(first_.data(), firstLength_); }
    // The second word, read only after "begin", "start" and "rollback" ("" after others).
    std::string_view Second() const { return std::string_view(second_.data(), secondLength_); }

    // "begin" (not "begin end"), "start transaction".
    bool OpensTransaction() const;
    // "commit", "end", "rollback" but not "rollback to" a savepoint.
    bool EndsTransaction() const;
    // A query, a change of rows, or transaction control. Anything else (create, drop, alter,
    // attach, pragma, ...) may change the schema.
    bool KeepsSchema() const;

  private:
    std::array<char, kWordSize> first_;
    std::array<char, kWordSize> second_;
    std::size_t firstLength_ = 0;
    std::size_t secondLength_ = 0;
};

}  // namespace kolvane
