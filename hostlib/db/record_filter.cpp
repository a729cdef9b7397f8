// The filter expressions and sort orders of the records a query holds.
#include "hostlib/db/record_filter.h"

#include <charconv>
#include <cmath>

#include "hostlib/db/db_connection.h"
#include "util/ascii_case.h"
#include "util/charset.h"

namespace kolvane {

namespace {

// Compiles a filter expression into a tree of nodes once, then tests records against that tree,
// and reads sort orders into lists of field indexes. The RecordFilter constructor runs
// FilterParser, whose methods call one another from the loosest operator to the tightest, and
// Matches hands each record to the root node. Field names are resolved to positions while parsing,
// so an unknown name raises then and not during matching. Records must therefore hold their values
// in the order of the field names given to the constructor. Comparisons in a filter use
// CompareFieldValues.
std::size_t FieldNamed(std::u16string_view name, const std::vector<std::u16string>& fieldNames) {
    for (std::size_t i = 0; i < fieldNames.size(); ++i) {
        if (SameIgnoringAsciiCase(fieldNames[i], name)) return i;
    }
    RaiseDatabaseError("Field '" + TextToUtf8(name) + "' not found");
}

// [text] as a number, when all of it is one.
bool ReadNumber(std::u16string_view text, double& value) {
    const std::string digits = TextToUtf8(text);
    if (digits.empty()) return false;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text that only starts with a number is refused: for "12abc" the reading stops after "12", so
    // end is not the end of the text. The value may have been set even so and counts only when the
    // result is true.
    return error == std::errc() && end == digits.data() + digits.size();
}

// Whether [text] matches [pattern] from the given positions: % or * any run, _ or ? one
// character, anything else itself.
bool Like(std::u16string_view text, std::u16string_view pattern) {
    // starP is the last run wildcard passed and starT the text position where its run currently
    // ends. On a mismatch the run grows by one and matching resumes after the wildcard. For
    // "banana" and "%na", the first "na" leaves text over, so the run grows from "ba" to "bana"
    // and the second "na" ends the match. Going back to the latest wildcard is enough, since a
    // longer run for an earlier one gains nothing.
    std::size_t t = 0, p = 0, starP = std::u16string_view::npos, starT = 0;
    while (t < text.size()) {
        // Letters must agree in case, and one UTF-16 unit is taken at a time.
        if (p < pattern.size() &&
            (pattern[p] == u'_' || pattern[p] == u'?' ||
             (pattern[p] != u'%' && pattern[p] != u'*' && pattern[p] == text[t]))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && (pattern[p] == u'%' || pattern[p] == u'*')) {
            starP = p++;
            starT = t;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == u'%' || pattern[p] == u'*')) ++p;
    // The text is used up here, so whatever pattern is left after trailing run wildcards has
    // nothing to match.
    return p == pattern.size();
}

}  // namespace

int CompareFieldValues(const Variant& left, const Variant& right) {
    const bool leftNull = left.IsNull() || left.IsEmpty();
    const bool rightNull = right.IsNull() || right.IsEmpty();
    // With only the left side null this is 0 - 1 = -1, with only the right side 1 - 0 = 1, and
    // with both 0.
    if (leftNull || rightNull) return static_cast<int>(rightNull) - static_cast<int>(leftNull);
    // Integers are compared as integers because a double cannot hold every 64-bit value exactly.
    if (left.IsInteger() && right.IsInteger()) {
        const std::int64_t a = left.ToInt64(), b = right.ToInt64();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    double a = 0, b = 0;
    // Text is read as a number only when the other side is a number: 10 against "9" compares by
    // value and is greater, while "10" against "9" compares as text and is smaller.
    const bool leftNumber = left.IsNumber() || (right.IsNumber() && ReadNumber(left.ToText(), a));
    const bool rightNumber = right.IsNumber() || (left.IsNumber() && ReadNumber(right.ToText(), b));
    if (leftNumber && rightNumber) {
        if (left.IsNumber()) a = left.ToDouble();
        if (right.IsNumber()) b = right.ToDouble();
        return a < b ? -1 : (a > b ? 1 : 0);
    }
    if (left.IsNarrow() && right.IsNarrow()) return left.NarrowBytes().compare(right.NarrowBytes());
    return left.ToText().compare(right.ToText());
}

// --- Filter expressions -----------------------------------------------------------------------

struct RecordFilter::Node {
    // kField and kLiteral are leaves. kNot and kIsNull use left alone, the remaining kinds use
    // both children. kAnd, kOr and kNot call Test on their children; kCompare, kLike and kIsNull
    // call Value on theirs, which must therefore be leaves.
    enum class Kind { kField, kLiteral, kAnd, kOr, kNot, kCompare, kLike, kIsNull };
    Kind kind;
    std::size_t field = 0;
    Variant literal = Variant::Null();
    // Set on kCompare nodes only; "!=" is also stored as written, and Test treats it like "<>".
    std::u16string comparison;  // "=", "<>", "<", ">", "<=", ">="
    std::unique_ptr<Node> left;
    std::unique_ptr<Node> right;

    Variant Value(const std::vector<Variant>& record) const {
        // The index is not checked against the record, which needs a value for each field name the
        // filter was compiled with.
        return kind == Kind::kField ? record[field] : literal;
    }

    bool Test(const std::vector<Variant>& record) const {
        switch (kind) {
            case Kind::kAnd:
                return left->Test(record) && right->Test(record);
            case Kind::kOr:
                return left->Test(record) || right->Test(record);
            case Kind::kNot:
                // There is no third, unknown result: with a null price, "price = 2" is false, so
                // "not price = 2" lets the record through.
                return !left->Test(record);
            case Kind::kIsNull: {
                const Variant value = left->Value(record);
                return value.IsNull() || value.IsEmpty();
            }
            case Kind::kLike: {
                const Variant value = left->Value(record);
                const Variant pattern = right->Value(record);
                if (value.IsNull() || pattern.IsNull()) return false;
                return Like(value.ToText(), pattern.ToText());
            }
            case Kind::kCompare: {
                const Variant a = left->Value(record);
                const Variant b = right->Value(record);
                // A comparison with NULL holds for no record.
                if (a.IsNull() || a.IsEmpty() || b.IsNull() || b.IsEmpty()) return false;
                const int order = CompareFieldValues(a, b);
                if (comparison == u"=") return order == 0;
                if (comparison == u"<>" || comparison == u"!=") return order != 0;
                if (comparison == u"<") return order < 0;
                if (comparison == u">") return order > 0;
                if (comparison == u"<=") return order <= 0;
                // Only ">=" is left of the operators Condition accepts.
                return order >= 0;
            }
            default: {
                // A value on its own: a true Boolean or a number other than 0.
                const Variant value = Value(record);
                if (value.IsBoolean()) return value.ToBoolean();
                if (value.IsNumber()) return value.ToDouble() != 0;
                return false;
            }
        }
    }
};

namespace {

using Node = RecordFilter::Node;

// A recursive-descent reader of one filter expression.
class FilterParser {
  public:
    // The parser keeps a view and a reference, so both arguments must outlive it. The nodes it
    // makes hold copies and indexes and may live longer.
    FilterParser(std::u16string_view text, const std::vector<std::u16string>& fieldNames)
        : text_(text), fieldNames_(fieldNames) {}

    std::unique_ptr<Node> Parse() {
        std::unique_ptr<Node> node = Or();
        SkipBlanks();
        // Text left over after a complete expression is an error, as the "b" in "a = 1 b".
        if (position_ < text_.size()) Fail();
        return node;
    }

  private:
    [[noreturn]] void Fail() {
        RaiseDatabaseError("Syntax error in filter expression at position " +
                           std::to_string(position_ + 1) + ": " + TextToUtf8(text_));
    }

    void SkipBlanks() {
        while (position_ < text_.size() &&
               (text_[position_] == u' ' || text_[position_] == u'\t' ||
                text_[position_] == u'\r' || text_[position_] == u'\n')) {
            ++position_;
        }
    }

    static bool IsWordCharacter(char16_t c) {
        // Units from 0x80 up count as word characters, so names in other scripts need no brackets.
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'_' || c >= 0x80;
    }

    // Takes the keyword [word] (ASCII case ignored) when it comes next as a whole word.
    bool Keyword(std::u16string_view word) {
        SkipBlanks();
        // position_ never passes the end of the text, so this subtraction cannot wrap.
        if (text_.size() - position_ < word.size()) return false;
        if (!SameIgnoringAsciiCase(text_.substr(position_, word.size()), word)) return false;
        const std::size_t end = position_ + word.size();
        // Without this check "order" would be taken as "or" followed by "der". The position moves
        // only on success, so after a failed try the caller can test another word at the same
        // place.
        if (end < text_.size() && IsWordCharacter(text_[end])) return false;
        position_ = end;
        return true;
    }

    static std::unique_ptr<Node> Make(Node::Kind kind, std::unique_ptr<Node> left = nullptr,
                                      std::unique_ptr<Node> right = nullptr) {
        auto node = std::make_unique<Node>();
        node->kind = kind;
        node->left = std::move(left);
        node->right = std::move(right);
        return node;
    }

    std::unique_ptr<Node> Or() {
        // Each operand is a whole And chain, which makes "and" bind tighter: "a or b and c"
        // becomes a or (b and c). Repeated operators group from the left.
        std::unique_ptr<Node> node = And();
        while (Keyword(u"or")) node = Make(Node::Kind::kOr, std::move(node), And());
        return node;
    }

    std::unique_ptr<Node> And() {
        std::unique_ptr<Node> node = Not();
        while (Keyword(u"and")) node = Make(Node::Kind::kAnd, std::move(node), Not());
        return node;
    }

    std::unique_ptr<Node> Not() {
        // Calling itself allows "not not a". As "not" sits above Condition, "not a = 1" negates
        // the whole comparison.
        if (Keyword(u"not")) return Make(Node::Kind::kNot, Not());
        return Condition();
    }

    std::unique_ptr<Node> Condition() {
        SkipBlanks();
        if (position_ < text_.size() && text_[position_] == u'(') {
            ++position_;
            // Parentheses hold a full condition and not an operand, so after "(price)" a following
            // "= 2" stays unread and Parse rejects it.
            std::unique_ptr<Node> node = Or();
            SkipBlanks();
            if (position_ >= text_.size() || text_[position_] != u')') Fail();
            ++position_;
            return node;
        }
        std::unique_ptr<Node> left = Operand();
        if (Keyword(u"is")) {
            const bool negated = Keyword(u"not");
            if (!Keyword(u"null")) Fail();
            std::unique_ptr<Node> node = Make(Node::Kind::kIsNull, std::move(left));
            return negated ? Make(Node::Kind::kNot, std::move(node)) : std::move(node);
        }
        // Here "not" can only introduce "like"; before another operator or at the end it is a
        // syntax error.
        const bool negated = Keyword(u"not");
        if (Keyword(u"like")) {
            std::unique_ptr<Node> node = Make(Node::Kind::kLike, std::move(left), Operand());
            return negated ? Make(Node::Kind::kNot, std::move(node)) : std::move(node);
        }
        if (negated) Fail();
        SkipBlanks();
        // Two-character operators come first: if "<" were tried before "<=", it would match "<= 2"
        // and leave "= 2", which is no operand.
        for (const std::u16string_view op : {u"<>", u"!=", u"<=", u">=", u"=", u"<", u">"}) {
            if (text_.substr(position_, op.size()) == op) {
                position_ += op.size();
                std::unique_ptr<Node> node = Make(Node::Kind::kCompare, std::move(left), Operand());
                node->comparison = op;
                return node;
            }
        }
        // An operand with no operator is a condition by itself, decided by the default case of
        // Test.
        return left;
    }

    std::unique_ptr<Node> Operand() {
        SkipBlanks();
        if (position_ >= text_.size()) Fail();
        const char16_t c = text_[position_];
        auto node = std::make_unique<Node>();
        // The node starts as a literal whose value is Null, so the "null" keyword below can return
        // it unchanged.
        node->kind = Node::Kind::kLiteral;
        if (c == u'\'') {
            std::u16string value;
            ++position_;
            while (true) {
                if (position_ >= text_.size()) Fail();
                if (text_[position_] == u'\'') {
                    // Two quotes in a row stand for one: 'it''s' gives it's.
                    if (position_ + 1 < text_.size() && text_[position_ + 1] == u'\'') {
                        value += u'\'';
                        position_ += 2;
                        continue;
                    }
                    ++position_;
                    break;
                }
                value += text_[position_++];
            }
            node->literal = Variant::FromText(value);
            return node;
        }
        if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.') {
            const std::size_t start = position_++;
            // The scan is loose and ReadNumber decides, so "1.2.3" or a lone "-" ends in a syntax
            // error.
            while (position_ < text_.size() &&
                   ((text_[position_] >= u'0' && text_[position_] <= u'9') ||
                    text_[position_] == u'.' || text_[position_] == u'e' ||
                    text_[position_] == u'E')) {
                ++position_;
            }
            double value = 0;
            if (!ReadNumber(text_.substr(start, position_ - start), value)) Fail();
            // Whole numbers become integers, so "2" and "2.0" both give the integer 2 and 2.5
            // stays a double. Below 9.0e15 a double still holds each whole number exactly, and the
            // cast cannot overflow.
            if (value == std::trunc(value) && std::abs(value) < 9.0e15) {
                node->literal = Variant::FromInt64(static_cast<std::int64_t>(value));
            } else {
                node->literal = Variant::FromDouble(value);
            }
            return node;
        }
        // The keywords are tried before field names, so a field called null, true or false has to
        // be written in brackets or double quotes.
        if (Keyword(u"null")) return node;
        if (Keyword(u"true")) {
            node->literal = Variant::FromBoolean(true);
            return node;
        }
        if (Keyword(u"false")) {
            node->literal = Variant::FromBoolean(false);
            return node;
        }
        // A field: [name], "name" or a plain name.
        std::u16string_view name;
        if (c == u'[' || c == u'"') {
            const char16_t close = c == u'[' ? u']' : u'"';
            // The first closing character ends the name; blanks and operators before it belong to
            // the name.
            const std::size_t end = text_.find(close, position_ + 1);
            if (end == std::u16string_view::npos) Fail();
            name = text_.substr(position_ + 1, end - position_ - 1);
            position_ = end + 1;
        } else {
            // A name that starts with a digit does not get here, because the number branch takes
            // it; it needs brackets or double quotes.
            const std::size_t start = position_;
            while (position_ < text_.size() && IsWordCharacter(text_[position_])) ++position_;
            if (position_ == start) Fail();
            name = text_.substr(start, position_ - start);
        }
        node->kind = Node::Kind::kField;
        node->field = FieldNamed(name, fieldNames_);
        return node;
    }

    std::u16string_view text_;
    const std::vector<std::u16string>& fieldNames_;
    std::size_t position_ = 0;
};

}  // namespace

RecordFilter::RecordFilter(std::u16string_view expression,
                           const std::vector<std::u16string>& fieldNames) {
    bool blank = true;
    for (const char16_t c : expression) blank = blank && (c == u' ' || c == u'\t');
    // A blank expression leaves root_ null, which Matches takes as true for every record.
    if (!blank) root_ = FilterParser(expression, fieldNames).Parse();
}

// The destructor and the moves are defined here because unique_ptr needs the complete Node to
// delete it, and the header only declares that type.
RecordFilter::~RecordFilter() = default;
RecordFilter::RecordFilter(RecordFilter&&) noexcept = default;
RecordFilter& RecordFilter::operator=(RecordFilter&&) noexcept = default;

bool RecordFilter::Matches(const std::vector<Variant>& record) const {
    return root_ == nullptr || root_->Test(record);
}

std::vector<SortKey> ParseSortOrder(std::u16string_view text,
                                    const std::vector<std::u16string>& fieldNames,
                                    bool descendingByDefault) {
    std::vector<SortKey> keys;
    std::size_t start = 0;
    // The test includes the end position, so empty text or text after a final separator gives one
    // more, empty part, which is skipped. Setting start to end + 1 then passes the size and ends
    // the loop.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of(u",;", start);
        if (end == std::u16string_view::npos) end = text.size();
        std::u16string_view part = text.substr(start, end - start);
        while (!part.empty() && part.front() == u' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
        if (!part.empty()) {
            bool descending = descendingByDefault;
            // Only the last word can be a direction: "unit price desc" sorts by "unit price"
            // descending, while in "unit price" the word "price" is no direction and the whole
            // part stays the name.
            const std::size_t blank = part.rfind(u' ');
            if (blank != std::u16string_view::npos) {
                const std::u16string_view direction = part.substr(blank + 1);
                if (SameIgnoringAsciiCase(direction, u"desc") ||
                    SameIgnoringAsciiCase(direction, u"descending")) {
                    descending = true;
                    part = part.substr(0, blank);
                } else if (SameIgnoringAsciiCase(direction, u"asc") ||
                           SameIgnoringAsciiCase(direction, u"ascending")) {
                    descending = false;
                    part = part.substr(0, blank);
                }
                while (!part.empty() && part.back() == u' ') part.remove_suffix(1);
            }
            // Unwrapping follows the removal of the direction: "[unit price] desc" is first cut to
            // "[unit price]" and then to "unit price".
            if (part.size() >= 2 && (part.front() == u'[' || part.front() == u'"')) {
                part = part.substr(1, part.size() - 2);
            }
            keys.push_back({FieldNamed(part, fieldNames), descending});
        }
        start = end + 1;
    }
    return keys;
}

}  // namespace kolvane
