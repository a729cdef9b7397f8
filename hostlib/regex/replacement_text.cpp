// Expanding a replacement text against the current match (see replacement_text.h).
#include "hostlib/regex/replacement_text.h"

#include <cstdint>

#include "hostlib/regex/reg_exp.h"
#include "util/icu_library.h"

namespace kolvane {

namespace {

// Expands a replacement text in one left-to-right pass, copying literals and inserting group texts
// of the current match. A case escape inserts nothing itself: its value here stays pending until
// the next group reference, which applies it and resets it to kNone. Inserted text goes straight
// to the output and is not scanned again, so a "$1" inside a captured text stays literal.
enum class CaseChange { kNone, kUpper, kLower, kFirst, kInitials };

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Decodes the UTF-8 character at [i] of [text] (already valid UTF-8) and moves [i] past it.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // Where plain char is signed, bytes from 0x80 up are negative; without the cast they would
    // pass the < 0x80 test and count as ASCII.
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives U+00E9.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < text.size(); ++k) {
        code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length;
    return code;
}

void AppendUtf8(std::string& out, char32_t code) {
    // The length follows the code after conversion, which can differ from the source's: U+0131
    // takes two bytes, its capital "I" one.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Letters and digits make words for \I; any character beyond ASCII counts as a letter.
bool IsWordCharacter(char32_t code) {
    // A non-ASCII space or dash therefore does not end a word, and the letter after it is lowered.
    return code > 0x7F || (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') ||
           (code >= 'A' && code <= 'Z');
}

// Appends [text] to [out] with its case changed by [change].
void AppendWithCase(std::string& out, std::string_view text, CaseChange change) {
    if (change == CaseChange::kNone) {
        out.append(text);
        return;
    }
    bool atWordStart = true;
    bool first = true;
    for (std::size_t i = 0; i < text.size();) {
        const char32_t code = NextCodePoint(text, i);
        bool upper = false;
        switch (change) {
            case CaseChange::kUpper:
                upper = true;
                break;
            case CaseChange::kFirst:
                upper = first;
                break;
            case CaseChange::kInitials:
                upper = atWordStart;
                break;
            default:
                break;
        }
        // Each code point maps to exactly one, so a capital that needs two letters cannot be
        // produced. Characters not chosen for upper case are lowered, not kept.
        AppendUtf8(out, static_cast<char32_t>(upper ? IcuToUpper(static_cast<UChar32>(code))
                                                    : IcuToLower(static_cast<UChar32>(code))));
        // Judged on the source character, for the next round. An apostrophe ends a word, so
        // kInitials turns "it's ok" into "It'S Ok".
        atWordStart = !IsWordCharacter(code);
        first = false;
    }
}

// The number of the group [name] names: digits give a number, other names GroupIndex.
int NamedGroup(std::string_view name, TRegExp& regExp) {
    if (name.empty()) return -1;
    bool digits = true;
    for (char c : name) digits = digits && IsDigit(c);
    if (!digits) return regExp.GroupIndex(name);
    // Six digits at most keep the sum below within int; a longer number is treated as a missing
    // group.
    if (name.size() > 6) return -1;
    int number = 0;
    for (char c : name) number = number * 10 + (c - '0');
    return number;
}

}  // namespace

void AppendExpandedReplacement(std::string& out, std::string_view replacement, TRegExp& regExp) {
    CaseChange change = CaseChange::kNone;
    const std::size_t n = replacement.size();
    std::size_t i = 0;
    // Inserts group [number] with the pending case change, which it uses up.
    auto insert = [&](int number) {
        // A negative number inserts nothing, yet the pending change is still used up: in "\U$1$2"
        // only $1 is raised, even when it is empty.
        if (number >= 0) AppendWithCase(out, regExp.Group(number), change);
        change = CaseChange::kNone;
    };
    while (i < n) {
        const char c = replacement[i];
        // The '\0' stands in at the end of the text; the i + 1 < n tests let a final "$" or "\"
        // fall through to the plain copy.
        const char next = i + 1 < n ? replacement[i + 1] : '\0';
        if (c == '$' && i + 1 < n) {
            // One digit only is read: "$12" is group 1 followed by a literal "2", while "${12}"
            // reaches group 12.
            if (IsDigit(next)) {
                insert(next - '0');
                i += 2;
                continue;
            }
            if (next == '&') {
                insert(0);
                i += 2;
                continue;
            }
            if (next == '$') {
                out += '$';
                i += 2;
                continue;
            }
            if (next == '{') {
                const std::size_t close = replacement.find('}', i + 2);
                // Without a closing brace only the "$" is copied, and scanning resumes at "{", so
                // "${$1" still expands $1.
                if (close != std::string_view::npos) {
                    insert(NamedGroup(replacement.substr(i + 2, close - i - 2), regExp));
                    i = close + 1;
                    continue;
                }
            }
        } else if (c == '\\' && i + 1 < n) {
            if (IsDigit(next)) {
                insert(next - '0');
                i += 2;
                continue;
            }
            // Skipping both characters keeps the escaped one from starting a reference: "\$1"
            // yields the literal "$1".
            if (next == '$' || next == '\\') {
                out += next;
                i += 2;
                continue;
            }
            if (next == 'g' && i + 2 < n && replacement[i + 2] == '<') {
                const std::size_t close = replacement.find('>', i + 3);
                if (close != std::string_view::npos) {
                    insert(NamedGroup(replacement.substr(i + 3, close - i - 3), regExp));
                    i = close + 1;
                    continue;
                }
            }
            CaseChange requested = CaseChange::kNone;
            switch (next) {
                case 'U':
                case 'u':
                    requested = CaseChange::kUpper;
                    break;
                case 'L':
                case 'l':
                    requested = CaseChange::kLower;
                    break;
                case 'F':
                case 'f':
                    requested = CaseChange::kFirst;
                    break;
                case 'I':
                case 'i':
                    requested = CaseChange::kInitials;
                    break;
                default:
                    break;
            }
            if (requested != CaseChange::kNone) {
                // A later request replaces an earlier one, and literals in between leave it
                // pending: "\U\La$1" copies "a" and lowers group 1.
                change = requested;
                i += 2;
                continue;
            }
        }
        out += c;
        ++i;
    }
}

}  // namespace kolvane
