// The tokenizer `TfsParser`, and the small conversions built on it (`TokenToVariant`,
// `PosToPoint`).
//
// The tokenizer reads identifiers, keywords, punctuation characters, numbers and strings from
// UTF-16 script text, under settings taken from a grammar document; it skips blanks and comments
// and reports positions as line:column. Readers never raise: a token that cannot be read gives
// an empty string and leaves the position where it was, so the grammar walker can backtrack by
// saving and restoring `Position`.
//
// Positions are 1-based indexes of UTF-16 code units. The text is kept with one U+0000 after it,
// so a reader looking one character ahead never needs a bounds test.
#pragma once

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

class Variant;

// The set of 8-bit characters that may appear in identifiers.
using TfsIdentifierCharset = std::bitset<256>;

// A point of the text: X the column, Y the line, both from 1.
struct TextPoint {
    int X = 0;
    int Y = 0;
    bool operator==(const TextPoint&) const = default;
};

// The keywords of a language: a sorted list that ignores duplicates and compares ignoring case,
// so the keyword test is a binary search. An exact index serves case-sensitive languages.
class KeywordList {
  public:
    // Adds [keyword] unless it is already there (ignoring case).
    void Add(std::u16string_view keyword);
    void Clear();
    int Count() const { return static_cast<int>(sorted_.size()); }
    // The keyword at [index] in sorted order.
    const std::u16string& Strings(int index) const { return sorted_.at(index); }
    // Whether [word] is a keyword, ignoring case.
    bool ContainsIgnoringCase(std::u16string_view word) const;
    // Whether [word] equals a keyword exactly.
    bool ContainsExactly(std::u16string_view word) const;

  private:
    std::vector<std::u16string> sorted_;  // ordered by case-folded text
    std::vector<std::u16string> exact_;   // the same words, ordered by code units
};

class TfsParser {
  public:
    // A tokenizer in the default settings, with an empty text.
    TfsParser();

    // Empties the keywords and restores the default settings (CaseSensitive and CommentLine2
    // are left as they are).
    void Clear();
    // The identifier set becomes exactly the low bytes of the characters of [s].
    void ConstructCharset(std::u16string_view s);

    // Token readers: each returns the token's text, or an empty string (position unchanged).
    // An identifier that is not a keyword.
    std::u16string GetIdent();
    // A word, keywords allowed.
    std::u16string GetWord();
    // One punctuation character; blanks are not skipped.
    std::u16string GetChar();
    // A number; a hexadecimal prefix comes back as "$".
    std::u16string GetNumber();
    // A string: its decoded value between single quotes, whatever the language's quote is.
    std::u16string GetString();
    // The body of an expression embedded between "<" and ">", up to the closing bracket.
    std::u16string GetFRString();

    // Skips blanks and a line end; true when a line end was stepped over.
    bool GetEOL();
    // Skips blanks and comments; the position reached is the start of the next token.
    void SkipSpaces();
    // Whether [s] is a keyword of the language.
    bool IsKeyWord(std::u16string_view s) const;
    // The current position as "line:column", counted in UTF-16 code units.
    std::u16string GetXYPosition() const;
    // The position of [point] (X column, Y line), or -1 when the line does not exist.
    int GetPlainPosition(TextPoint point) const;

    // Settings.
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value) { caseSensitive_ = value; }
    // A block-comment pair as "open,close"; setting it splits it at the comma.
    const std::u16string& CommentBlock1() const { return commentBlock1_; }
    void SetCommentBlock1(std::u16string_view value);
    const std::u16string& CommentBlock2() const { return commentBlock2_; }
    void SetCommentBlock2(std::u16string_view value);
    const std::u16string& CommentLine1() const { return commentLine1_; }
    void SetCommentLine1(std::u16string_view value) { commentLine1_ = value; }
    const std::u16string& CommentLine2() const { return commentLine2_; }
    void SetCommentLine2(std::u16string_view value) { commentLine2_ = value; }
    const std::u16string& HexSequence() const { return hexSequence_; }
    void SetHexSequence(std::u16string_view value) { hexSequence_ = value; }
    TfsIdentifierCharset& IdentifierCharset() { return identifierCharset_; }
    const TfsIdentifierCharset& IdentifierCharset() const { return identifierCharset_; }
    void SetIdentifierCharset(const TfsIdentifierCharset& value) { identifierCharset_ = value; }
    KeywordList& Keywords() { return keywords_; }
    const KeywordList& Keywords() const { return keywords_; }
    // The line-continuation character (its first character is used; empty = none).
    const std::u16string& SkiPChar() const { return skipChar_; }
    void SetSkiPChar(std::u16string_view value) { skipChar_ = value; }
    // Whether line ends count as blanks.
    bool SkipEOL() const { return skipEOL_; }
    void SetSkipEOL(bool value) { skipEOL_ = value; }
    // Whether the token readers skip blanks and comments first.
    bool SkipSpace() const { return skipSpace_; }
    void SetSkipSpace(bool value) { skipSpace_ = value; }
    // Its first character is the string quote.
    const std::u16string& StringQuotes() const { return stringQuotes_; }
    void SetStringQuotes(std::u16string_view value) { stringQuotes_ = value; }
    // Whether a backslash escapes characters inside strings.
    bool SpecStrChar() const { return specStrChar_; }
    void SetSpecStrChar(bool value) { specStrChar_ = value; }
    // Whether the line table is kept (it is rebuilt when the text is set).
    bool UseY() const { return useY_; }
    void SetUseY(bool value) { useY_ = value; }

    // The current read position, 1-based; setting it also sets the token start.
    int Position() const { return position_; }
    // Positions outside the text are taken as its nearest end.
    void SetPosition(int position) {
        position_ = std::clamp(position, 1, size_ + 1);
        lastPosition_ = position_;
    }
    // The start of the token being read (set when blanks have been skipped).
    int LastPosition() const { return lastPosition_; }
    // The length of the text.
    int Size() const { return size_; }
    // The text being read, without the sentinel.
    std::u16string_view Text() const { return std::u16string_view(text_).substr(0, size_); }
    // Sets the text, moves to position 1 and rebuilds the line table.
    void SetText(std::u16string_view text);

  private:
    // The character at 1-based [position]; U+0000 outside the text.
    char16_t At(int position) const {
        return position >= 1 && position <= size_ ? text_[position - 1] : u'\0';
    }
    // Whether the text at [position] begins with [s] (an empty [s] never matches).
    bool MatchAt(int position, std::u16string_view s) const;
    // Whether [c] may continue an identifier.
    bool IsIdentChar(char16_t c) const { return c >= 127 || identifierCharset_[c]; }
    // Reads a word starting at the position; empty when none.
    std::u16string ReadWord();
    // Reads a run of decimal (or hexadecimal) digits; returns how many were read.
    int ReadDigits(bool hex);
    // Reads one quoted part of a string into [value]; false (position unchanged) when none.
    bool ReadQuotedPart(std::u16string& value);
    // Reads one "#code" part of a string into [value]; false (position unchanged) when none.
    bool ReadCharCodePart(std::u16string& value);

    bool caseSensitive_ = false;
    std::u16string commentBlock1_, commentBlock11_, commentBlock12_;
    std::u16string commentBlock2_, commentBlock21_, commentBlock22_;
    std::u16string commentLine1_, commentLine2_;
    std::u16string hexSequence_;
    TfsIdentifierCharset identifierCharset_;
    KeywordList keywords_;
    int lastPosition_ = 1;
    int position_ = 1;
    int size_ = 0;
    std::u16string skipChar_;
    bool skipEOL_ = true;
    bool skipSpace_ = true;
    std::u16string stringQuotes_;
    std::u16string text_ = std::u16string(1, u'\0');
    bool useY_ = true;
    std::vector<int> yList_{0};
    bool specStrChar_ = false;
};

// Turns a number or string token into a value: empty gives Null, a quoted token the text between
// its quotes, an integer an Integer (an Int64 from 2^31 on), anything else a Double. Raises
// "EConvertError" for a malformed number.
Variant TokenToVariant(std::u16string_view token);

// UpperCaseUnit for a code unit from 128 on.
char16_t UpperCaseUnitBeyondAscii(char16_t c);

// Upper-cases one UTF-16 code unit by the simple mapping, so lengths and indexes stay aligned.
inline char16_t UpperCaseUnit(char16_t c) {
    // Fast path: ASCII, inline in the name lookups that upper-case every name.
    if (c < 128) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 32) : c;
    return UpperCaseUnitBeyondAscii(c);
}

// Reads [s] as an integer the way the engine's text-to-integer conversion does: leading blanks,
// an optional sign, then decimal digits or hexadecimal ones after "$", "x" or "0x". False when
// [s] is not such an integer or does not fit in 64 (or 32) bits.
bool TryTextToInt64(std::u16string_view s, std::int64_t& value);
bool TryTextToInt32(std::u16string_view s, std::int64_t& value);

// Turns a "line:column" text into a point (Y the line, X the column); empty text gives (0, 0).
TextPoint PosToPoint(std::u16string_view text);

}  // namespace kolvane
