// Reading a statement's leading words.
#include "hostlib/db/statement_words.h"

namespace kolvane {

namespace {

// Reads the word at [position] into [word] (after skipping blanks and "("); its length.
std::size_t ReadWord(std::string_view text, std::size_t& position, std::array<char, LeadingWords::kWordSize>& word) {
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t' ||
                                       text[position] == '\r' || text[position] == '\n' ||
                                       text[position] == '(')) {
        ++position;
    }
    std::size_t length = 0;
    for (; position < text.size(); ++position) {
        char c = text[position];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if ((c < 'a' || c > 'z') && c != '_') break;
        if (length < word.size()) word[length++] = c;
    }
    return length;
}

}  // namespace

LeadingWords::LeadingWords(std::string_view text) {
    std::size_t position = 0;
    firstLength_ = ReadWord(text, position, first_);
    // Only these are told apart by their second word.
    if (First() == "begin" || First() == "start" || First() == "rollback") {
        secondLength_ = ReadWord(text, position, second_);
    }
}

bool LeadingWords::OpensTransaction() const {
    return (First() == "begin" && Second() != "end") ||
           (First() == "start" && Second() == "transaction");
}

bool LeadingWords::EndsTransaction() const {
    return First() == "commit" || First() == "end" || (First() == "rollback" && Second() != "to");
}

bool LeadingWords::KeepsSchema() const {
    static constexpr std::string_view kWords[] = {
        "select", "insert", "update",   "delete", "replace", "with",      "values",
        "begin",  "commit", "rollback", "end",    "start",   "savepoint", "release",
    };
    for (const std::string_view known : kWords) {
        if (First() == known) return true;
    }
    return false;
}

}  // namespace kolvane
