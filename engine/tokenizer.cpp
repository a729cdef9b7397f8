// The tokenizer `TfsParser` and the conversions of number and position texts.
//
// Every reader works on positions into the text and compares characters in place; the only
// allocation of a read is its result. Blank and comment skipping is a loop rather than the
// natural recursion, so a text of many consecutive comments cannot exhaust the call stack.
#include "engine/tokenizer.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>
#include <string>

#include "engine/messages.h"
#include "engine/variant.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/icu_library.h"

namespace kolvane {

namespace {

bool IsDecimalDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsHexDigit(char16_t c) {
    return IsDecimalDigit(c) || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

int HexValue(char16_t c) {
    if (IsDecimalDigit(c)) return c - u'0';
    if (c >= u'a') return c - u'a' + 10;
    return c - u'A' + 10;
}

// Whether [c] ends a string: any control character except the tab.
bool IsStringBreak(char16_t c) {
    return c <= 0x1F && c != u'\t';
}

// Appends the character with code [code]: a supplementary character as a surrogate pair, a code
// that names no character as U+FFFD.
void AppendCharCode(std::u16string& out, std::uint64_t code) {
    if (code <= 0xFFFF) {
        out.push_back(static_cast<char16_t>(code));
    } else if (code <= 0x10FFFF) {
        code -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(u'\uFFFD');
    }
}

// Adds one digit to [value], saturating instead of overflowing.
void AccumulateDigit(std::uint64_t& value, int base, int digit) {
    constexpr std::uint64_t kLimit = 0x7FFFFFFF;  // far beyond any character code
    value = value > kLimit ? value : value * base + digit;
}

// Orders two texts by their upper-cased code units.
int CompareIgnoringCase(std::u16string_view a, std::u16string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char16_t x = UpperCaseUnit(a[i]);
        char16_t y = UpperCaseUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Splits [value] like a comma list: items separated by commas or blanks, a double-quoted item
// taken with its doubled quotes undone.
std::vector<std::u16string> SplitCommaList(std::u16string_view value) {
    std::vector<std::u16string> items;
    size_t i = 0;
    const size_t n = value.size();
    auto skipBlanks = [&] {
        while (i < n && value[i] >= 1 && value[i] <= u' ') ++i;
    };
    skipBlanks();
    while (i < n && value[i] != 0) {
        std::u16string item;
        if (value[i] == u'"') {
            ++i;
            while (i < n) {
                if (value[i] == u'"') {
                    if (i + 1 < n && value[i + 1] == u'"') {
                        item.push_back(u'"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item.push_back(value[i++]);
            }
        } else {
            size_t start = i;
            while (i < n && value[i] > u' ' && value[i] != u',') ++i;
            item.assign(value.substr(start, i - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (i < n && value[i] == u',') {
            if (i + 1 >= n) items.emplace_back();
            do {
                ++i;
            } while (i < n && value[i] >= 1 && value[i] <= u' ');
        }
    }
    return items;
}

// Sets [whole], [open] and [close] from a comment pair written as "open,close".
void SplitCommentPair(std::u16string_view value, std::u16string& whole, std::u16string& open,
                      std::u16string& close) {
    whole = value;
    std::vector<std::u16string> parts = SplitCommaList(value);
    open = parts.size() > 0 ? parts[0] : u"";
    close = parts.size() > 1 ? parts[1] : u"";
}

// Reads an unsigned integer of [digits] in [base]; false when a digit is missing or invalid or
// the value passes [limit].
bool ParseUnsigned(std::u16string_view digits, int base, std::uint64_t limit,
                   std::uint64_t& value) {
    if (digits.empty()) return false;
    value = 0;
    for (char16_t c : digits) {
        int digit = -1;
        if (base == 16 && IsHexDigit(c)) digit = HexValue(c);
        if (base == 10 && IsDecimalDigit(c)) digit = c - u'0';
        if (digit < 0) return false;
        if (value > (limit - static_cast<std::uint64_t>(digit)) / base) return false;
        value = value * base + digit;
    }
    return true;
}

// The integer reading shared by the 32- and 64-bit forms. Hexadecimal values may use the full
// unsigned width and wrap to negative numbers, as the conversion always has.
bool TryTextToInteger(std::u16string_view s, int bits, std::int64_t& value) {
    size_t i = 0;
    while (i < s.size() && s[i] == u' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    std::u16string_view rest = s.substr(i);
    const std::uint64_t signedMax = bits == 64 ? std::numeric_limits<std::int64_t>::max()
                                               : std::numeric_limits<std::int32_t>::max();
    const std::uint64_t unsignedMax =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFull;
    std::uint64_t magnitude = 0;
    bool hex = false;
    if (!rest.empty() && (rest[0] == u'$' || rest[0] == u'x' || rest[0] == u'X')) {
        rest.remove_prefix(1);
        hex = true;
    } else if (rest.size() >= 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        rest.remove_prefix(2);
        hex = true;
    }
    if (hex) {
        if (!ParseUnsigned(rest, 16, unsignedMax, magnitude)) return false;
        std::int64_t wrapped = bits == 64 ? static_cast<std::int64_t>(magnitude)
                                          : static_cast<std::int32_t>(magnitude);
        value = negative ? -wrapped : wrapped;
        return true;
    }
    if (!ParseUnsigned(rest, 10, signedMax + (negative ? 1 : 0), magnitude)) return false;
    value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

}  // namespace

char16_t UpperCaseUnitBeyondAscii(char16_t c) {
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    UChar32 upper = IcuToUpper(c);
    return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

bool TryTextToInt64(std::u16string_view s, std::int64_t& value) {
    return TryTextToInteger(s, 64, value);
}

bool TryTextToInt32(std::u16string_view s, std::int64_t& value) {
    return TryTextToInteger(s, 32, value);
}

// ---- KeywordList ----

void KeywordList::Add(std::u16string_view keyword) {
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), keyword,
                               [](const std::u16string& entry, std::u16string_view key) {
                                   return CompareIgnoringCase(entry, key) < 0;
                               });
    if (at != sorted_.end() && CompareIgnoringCase(*at, keyword) == 0) return;
    sorted_.insert(at, std::u16string(keyword));
    exact_.insert(std::lower_bound(exact_.begin(), exact_.end(), keyword), std::u16string(keyword));
}

void KeywordList::Clear() {
    sorted_.clear();
    exact_.clear();
}

bool KeywordList::ContainsIgnoringCase(std::u16string_view word) const {
    auto at = std::lower_bound(sorted_.begin(), sorted_.end(), word,
                               [](const std::u16string& entry, std::u16string_view key) {
                                   return CompareIgnoringCase(entry, key) < 0;
                               });
    return at != sorted_.end() && CompareIgnoringCase(*at, word) == 0;
}

bool KeywordList::ContainsExactly(std::u16string_view word) const {
    return std::binary_search(exact_.begin(), exact_.end(), word);
}

// ---- TfsParser: set-up ----

TfsParser::TfsParser() {
    Clear();
}

namespace {
// The identifier characters of the default settings: digits, ASCII letters and "_".
const TfsIdentifierCharset& DefaultIdentifierCharset() {
    static const TfsIdentifierCharset charset = [] {
        TfsIdentifierCharset set;
        for (char16_t c : std::u16string_view(
                 u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz")) {
            set.set(c);
        }
        return set;
    }();
    return charset;
}
}  // namespace

void TfsParser::Clear() {
    keywords_.Clear();
    specStrChar_ = false;
    commentLine1_ = u"//";
    // The default comment pairs, already split: every declaration string registered at start-up
    // builds a tokenizer, so the defaults are set without going through the comma-list reader.
    commentBlock1_ = u"{,}";
    commentBlock11_ = u"{";
    commentBlock12_ = u"}";
    commentBlock2_ = u"(*,*)";
    commentBlock21_ = u"(*";
    commentBlock22_ = u"*)";
    hexSequence_ = u"$";
    identifierCharset_ = DefaultIdentifierCharset();
    skipChar_.clear();
    skipEOL_ = true;
    stringQuotes_ = u"'";
    skipSpace_ = true;
}

void TfsParser::ConstructCharset(std::u16string_view s) {
    identifierCharset_.reset();
    for (char16_t c : s) identifierCharset_.set(c & 0xFF);
}

void TfsParser::SetCommentBlock1(std::u16string_view value) {
    SplitCommentPair(value, commentBlock1_, commentBlock11_, commentBlock12_);
}

void TfsParser::SetCommentBlock2(std::u16string_view value) {
    SplitCommentPair(value, commentBlock2_, commentBlock21_, commentBlock22_);
}

void TfsParser::SetText(std::u16string_view text) {
    text_.assign(text);
    text_.push_back(u'\0');
    size_ = static_cast<int>(text.size());
    position_ = 1;
    lastPosition_ = 1;
    yList_.assign(1, 0);
    if (useY_) {
        // Line table: entry k is the 1-based index of the k-th LF.
        for (int i = 0; i < size_; ++i) {
            if (text_[i] == u'\n') yList_.push_back(i + 1);
        }
    }
}

bool TfsParser::MatchAt(int position, std::u16string_view s) const {
    if (s.empty() || position < 1) return false;
    // Most calls ask whether a comment opens here; the first character nearly always says no.
    if (position <= size_ && text_[position - 1] != s[0]) return false;
    if (static_cast<std::int64_t>(position) - 1 + static_cast<std::int64_t>(s.size()) > size_) {
        return false;
    }
    return std::u16string_view(text_).substr(position - 1, s.size()) == s;
}

// ---- TfsParser: blanks, comments and line ends ----

void TfsParser::SkipSpaces() {
    const char16_t continuation = skipChar_.empty() ? u'\0' : skipChar_[0];
    // Line ends still owed to line continuations: each continuation steps over one run of
    // CR and LF after the blanks and comments that follow it.
    int pendingLineEnds = 0;
    for (;;) {
        while (position_ <= size_) {
            char16_t c = text_[position_ - 1];
            if (c > u' ' || (c == u'\r' && !skipEOL_)) break;
            ++position_;
        }
        if (!skipChar_.empty() && position_ <= size_ && text_[position_ - 1] == continuation) {
            ++position_;
            ++pendingLineEnds;
            continue;
        }
        if (position_ < size_) {
            // Whether [s] begins here; the first character is tested in place, since this runs
            // before every token.
            const char16_t first = text_[position_ - 1];
            const auto opensHere = [&](const std::u16string& s) {
                return !s.empty() && s[0] == first && MatchAt(position_, s);
            };
            if (opensHere(commentLine1_) || opensHere(commentLine2_)) {
                // A comment that follows code on its line leaves the line end for GetEOL.
                bool startsLine = position_ == 1 || text_[position_ - 2] == u'\n';
                bool stopAtCr = !skipEOL_ && !startsLine;
                while (position_ <= size_) {
                    char16_t c = text_[position_ - 1];
                    if (c == u'\n' || (stopAtCr && c == u'\r')) break;
                    ++position_;
                }
                continue;
            }
            const std::u16string* close = nullptr;
            if (!commentBlock12_.empty() && opensHere(commentBlock11_)) {
                close = &commentBlock12_;
            } else if (!commentBlock22_.empty() && opensHere(commentBlock21_)) {
                close = &commentBlock22_;
            }
            if (close != nullptr) {
                // The opening part is stepped over by the length of the closing one (both are
                // equally long in every grammar).
                position_ = std::min(position_ + static_cast<int>(close->size()), size_ + 1);
                while (position_ <= size_ && !MatchAt(position_, *close)) ++position_;
                position_ = std::min(position_ + static_cast<int>(close->size()), size_ + 1);
                continue;
            }
        }
        if (pendingLineEnds > 0) {
            char16_t c = At(position_);
            if (c == u'\r' || c == u'\n') {
                while (At(position_) == u'\r' || At(position_) == u'\n') ++position_;
                --pendingLineEnds;
                continue;
            }
        }
        break;
    }
    lastPosition_ = position_;
}

bool TfsParser::GetEOL() {
    SkipSpaces();
    char16_t c = At(position_);
    if (c != u'\r' && c != u'\n') return false;
    while (At(position_) == u'\r' || At(position_) == u'\n') ++position_;
    return true;
}

// ---- TfsParser: token readers ----

std::u16string TfsParser::ReadWord() {
    const int entry = position_;
    const int entryLast = lastPosition_;
    if (skipSpace_) SkipSpaces();
    const int start = position_;
    char16_t c = At(position_);
    if (position_ > size_ || !(c >= 127 || (identifierCharset_[c] && !IsDecimalDigit(c)))) {
        position_ = entry;
        lastPosition_ = entryLast;
        return u"";
    }
    ++position_;
    while (position_ <= size_ && IsIdentChar(text_[position_ - 1])) ++position_;
    return text_.substr(start - 1, position_ - start);
}

std::u16string TfsParser::GetWord() {
    return ReadWord();
}

std::u16string TfsParser::GetIdent() {
    const int entry = position_;
    const int entryLast = lastPosition_;
    std::u16string word = ReadWord();
    if (!word.empty() && IsKeyWord(word)) {
        // Position unchanged, as for every reader that finds no token.
        position_ = entry;
        lastPosition_ = entryLast;
        return u"";
    }
    return word;
}

bool TfsParser::IsKeyWord(std::u16string_view s) const {
    return caseSensitive_ ? keywords_.ContainsExactly(s) : keywords_.ContainsIgnoringCase(s);
}

std::u16string TfsParser::GetChar() {
    char16_t c = At(position_);
    bool punctuation = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
                       (c >= 123 && c <= 126);
    if (!punctuation) return u"";
    ++position_;
    return std::u16string(1, c);
}

int TfsParser::ReadDigits(bool hex) {
    int count = 0;
    for (;;) {
        char16_t c = At(position_);
        if (!(hex ? IsHexDigit(c) : IsDecimalDigit(c))) break;
        ++position_;
        ++count;
    }
    return count;
}

std::u16string TfsParser::GetNumber() {
    const int entry = position_;
    const int entryLast = lastPosition_;
    if (skipSpace_) SkipSpaces();
    const int start = position_;
    // Integer part: the hexadecimal prefix and hex digits, or decimal digits.
    bool found = false;
    if (MatchAt(position_, hexSequence_)) {
        position_ += static_cast<int>(hexSequence_.size());
        found = ReadDigits(true) > 0;
    } else {
        found = ReadDigits(false) > 0;
    }
    if (!found) {
        position_ = entry;
        lastPosition_ = entryLast;
        return u"";
    }
    // Fraction: a "." without a digit after it is not part of the number ("12." reads 12).
    bool whole = true;
    if (At(position_) == u'.') {
        if (IsDecimalDigit(At(position_ + 1))) {
            ++position_;
            ReadDigits(false);
        } else {
            whole = false;
        }
    }
    // Exponent: taken only when complete.
    if (whole && (At(position_) == u'E' || At(position_) == u'e')) {
        int mark = position_;
        ++position_;
        if (At(position_) == u'+' || At(position_) == u'-') ++position_;
        if (ReadDigits(false) == 0) position_ = mark;
    }
    std::u16string token = text_.substr(start - 1, position_ - start);
    if (!hexSequence_.empty() && hexSequence_ != u"$") {
        for (size_t at = token.find(hexSequence_); at != std::u16string::npos;
             at = token.find(hexSequence_, at + 1)) {
            token.replace(at, hexSequence_.size(), u"$");
        }
    }
    return token;
}

bool TfsParser::ReadQuotedPart(std::u16string& value) {
    if (stringQuotes_.empty()) return false;
    const char16_t quote = stringQuotes_[0];
    if (position_ > size_ || text_[position_ - 1] != quote) return false;
    std::u16string part;
    int p = position_ + 1;
    for (;;) {
        char16_t c = At(p);
        // The part must close on its own line; the end of the text is a break too.
        if (p > size_ || IsStringBreak(c)) return false;
        if (c == quote) {
            if (!specStrChar_ && At(p + 1) == quote) {
                part.push_back(quote);
                p += 2;
                continue;
            }
            ++p;
            break;
        }
        if (specStrChar_ && c == u'\\') {
            char16_t next = At(p + 1);
            if (p + 1 > size_ || IsStringBreak(next)) return false;
            p += 2;
            if (next == u'n' || next == u'N') {
                part.push_back(u'\n');
            } else if (next == u'r' || next == u'R') {
                part.push_back(u'\r');
            } else if (next == u'x') {
                std::uint64_t code = 0;
                int digits = 0;
                while (IsHexDigit(At(p))) {
                    AccumulateDigit(code, 16, HexValue(At(p)));
                    ++p;
                    ++digits;
                }
                if (digits > 0) AppendCharCode(part, code);
            } else {
                part.push_back(next);
            }
            continue;
        }
        part.push_back(c);
        ++p;
    }
    value += part;
    position_ = p;
    return true;
}

bool TfsParser::ReadCharCodePart(std::u16string& value) {
    if (At(position_) != u'#' || position_ > size_) return false;
    int p = position_ + 1;
    bool hex = false;
    if (MatchAt(p, hexSequence_)) {
        p += static_cast<int>(hexSequence_.size());
        hex = true;
    }
    std::uint64_t code = 0;
    int digits = 0;
    for (;;) {
        char16_t c = At(p);
        if (!(hex ? IsHexDigit(c) : IsDecimalDigit(c))) break;
        AccumulateDigit(code, hex ? 16 : 10, hex ? HexValue(c) : c - u'0');
        ++p;
        ++digits;
    }
    if (digits == 0) return false;
    AppendCharCode(value, code);
    position_ = p;
    return true;
}

std::u16string TfsParser::GetString() {
    const int entry = position_;
    const int entryLast = lastPosition_;
    if (skipSpace_) SkipSpaces();
    std::u16string value;
    bool any = false;
    while (ReadQuotedPart(value) || ReadCharCodePart(value)) any = true;
    if (!any) {
        position_ = entry;
        lastPosition_ = entryLast;
        return u"";
    }
    return u"'" + value + u"'";
}

std::u16string TfsParser::GetFRString() {
    const int start = position_;
    int depth = 1;
    while (position_ <= size_) {
        char16_t c = text_[position_ - 1];
        if (c == u'\'' || c == u'"') {
            // Brackets inside a quoted run do not count.
            ++position_;
            while (position_ <= size_ && text_[position_ - 1] != c) ++position_;
            if (position_ <= size_) ++position_;
            continue;
        }
        if (c == u'<' || c == u'[') ++depth;
        if (c == u'>' || c == u']') --depth;
        if (depth == 0) break;
        ++position_;
    }
    return text_.substr(start - 1, position_ - start);
}

// ---- TfsParser: positions ----

std::u16string TfsParser::GetXYPosition() const {
    // The line is the number of line starts before the position, so an LF belongs to the
    // line it ends.
    int line = static_cast<int>(std::lower_bound(yList_.begin(), yList_.end(), position_) -
                                yList_.begin());
    if (line < 1) line = 1;
    int column = position_ - yList_[line - 1];
    std::string result = std::to_string(line) + ":" + std::to_string(column);
    return std::u16string(result.begin(), result.end());
}

int TfsParser::GetPlainPosition(TextPoint point) const {
    if (point.Y < 1 || point.Y > static_cast<int>(yList_.size())) return -1;
    return yList_[point.Y - 1] + point.X;
}

// ---- Conversions ----

Variant TokenToVariant(std::u16string_view token) {
    if (token.empty()) return Variant::Null();
    if (token[0] == u'\'') {
        // A one-character token "'" has no closing quote: its value is empty.
        return Variant::FromText(token.size() >= 2 ? token.substr(1, token.size() - 2)
                                                   : std::u16string_view());
    }
    std::int64_t integer = 0;
    if (TryTextToInt64(token, integer)) {
        // A value beyond the 32-bit range (either side) keeps all its bits as an Int64.
        if (integer >= std::numeric_limits<std::int32_t>::min() &&
            integer <= std::numeric_limits<std::int32_t>::max()) {
            return Variant::FromInteger(static_cast<std::int32_t>(integer));
        }
        return Variant::FromInt64(integer);
    }
    // A floating-point number: blanks around it and a sign are allowed; the decimal separator
    // is ".", so the token needs no rewriting.
    std::string ascii;
    ascii.reserve(token.size());
    bool valid = true;
    for (char16_t c : token) {
        if (c >= 128) {
            valid = false;
            break;
        }
        ascii.push_back(static_cast<char>(c));
    }
    if (valid) {
        size_t first = ascii.find_first_not_of(' ');
        size_t last = ascii.find_last_not_of(' ');
        std::string_view body = first == std::string::npos
                                    ? std::string_view()
                                    : std::string_view(ascii).substr(first, last - first + 1);
        bool negative = false;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
            negative = body[0] == '-';
            body.remove_prefix(1);
        }
        // Only digits and "." may start the number ("inf" and "nan" are not numbers here).
        if (!body.empty() &&
            (std::isdigit(static_cast<unsigned char>(body[0])) || body[0] == '.')) {
            double value = 0;
            auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value,
                                                std::chars_format::general);
            if (error == std::errc() && end == body.data() + body.size()) {
                return Variant::FromDouble(negative ? -value : value);
            }
        }
    }
    RaiseConvertError(kInvalidFloatValue, token);
}

TextPoint PosToPoint(std::u16string_view text) {
    TextPoint point;
    if (text.empty()) return point;
    size_t colon = text.find(u':');
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::u16string_view lineText = text.substr(0, colon);
    std::u16string_view columnText =
        colon == std::u16string_view::npos ? std::u16string_view() : text.substr(colon + 1);
    if (TryTextToInt32(lineText, line)) point.Y = static_cast<int>(line);
    if (TryTextToInt32(columnText, column)) point.X = static_cast<int>(column);
    return point;
}

}  // namespace kolvane
