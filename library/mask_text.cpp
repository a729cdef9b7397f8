// FormatMaskText: parses an edit mask into literal and input positions and lays a value over
// them. See mask_text.h for the mask language and how short values are filled.
#include "library/mask_text.h"

#include <unicode/uchar.h>

#include <vector>

#include "engine/format_settings.h"
#include "util/icu_library.h"

namespace kolvane {

namespace {

namespace fs = format_settings;

enum class CaseMode { Keep, Upper, Lower };

// One position of the mask: a literal character, or an input position with the case its
// character is shown in.
struct MaskPosition {
    bool literal = false;
    char16_t character = 0;  // the literal
    CaseMode caseMode = CaseMode::Keep;
};

struct ParsedMask {
    std::vector<MaskPosition> positions;
    bool reverse = false;      // "!": optional characters at the end, short values aligned right
    bool saveLiterals = true;  // the value holds the literals
    char16_t blank = u'_';
};

bool IsInputCharacter(char16_t c) {
    switch (c) {
        case u'L':
        case u'l':
        case u'A':
        case u'a':
        case u'C':
        case u'c':
        case u'0':
        case u'9':
        case u'#':
            return true;
        default:
            return false;
    }
}

ParsedMask ParseMask(std::u16string_view editMask) {
    ParsedMask mask;
    CaseMode caseMode = CaseMode::Keep;
    std::size_t i = 0;
    auto literal = [&](char16_t c) { mask.positions.push_back({true, c, CaseMode::Keep}); };
    for (; i < editMask.size(); ++i) {
        const char16_t c = editMask[i];
        if (c == u';') break;
        if (c == u'\\') {
            if (i + 1 < editMask.size()) literal(editMask[++i]);
        } else if (c == u'!') {
            mask.reverse = true;
        } else if (c == u'>') {
            if (i + 1 < editMask.size() && editMask[i + 1] == u'<') {
                caseMode = CaseMode::Keep;
                ++i;
            } else {
                caseMode = CaseMode::Upper;
            }
        } else if (c == u'<') {
            if (i + 1 < editMask.size() && editMask[i + 1] == u'>') {
                caseMode = CaseMode::Keep;
                ++i;
            } else {
                caseMode = CaseMode::Lower;
            }
        } else if (IsInputCharacter(c)) {
            mask.positions.push_back({false, 0, caseMode});
        } else if (c == u':') {
            literal(fs::kTimeSeparator);
        } else if (c == u'/') {
            literal(fs::kDateSeparator);
        } else if (c == u'_') {
            literal(u' ');
        } else {
            literal(c);
        }
    }
    // The second field: "0" when the value leaves the literals out.
    if (i < editMask.size()) {
        ++i;
        if (i < editMask.size() && editMask[i] == u'0') mask.saveLiterals = false;
        const auto next = editMask.find(u';', i);
        if (next != std::u16string_view::npos && next + 1 < editMask.size()) {
            mask.blank = editMask[next + 1];
        }
    }
    return mask;
}

char16_t ApplyCase(char16_t c, CaseMode mode) {
    // Surrogate halves have no case of their own and stay as they are.
    if (mode == CaseMode::Upper) return static_cast<char16_t>(IcuToUpper(c));
    if (mode == CaseMode::Lower) return static_cast<char16_t>(IcuToLower(c));
    return c;
}

// Fills the input positions [first, last) of [mask] from [chars]: from the left, or aligned
// right when [reverse]; positions without a character get the blank.
void FillRun(const ParsedMask& mask, std::size_t first, std::size_t last, std::u16string_view chars,
             std::u16string& out) {
    const std::size_t count = last - first;
    if (chars.size() > count) {
        chars = mask.reverse ? chars.substr(chars.size() - count) : chars.substr(0, count);
    }
    const std::size_t lead = mask.reverse ? count - chars.size() : 0;
    for (std::size_t k = 0; k < count; ++k) {
        const MaskPosition& position = mask.positions[first + k];
        if (k >= lead && k - lead < chars.size()) {
            out += ApplyCase(chars[k - lead], position.caseMode);
        } else {
            out += mask.blank;
        }
    }
}

}  // namespace

std::u16string FormatMaskText(std::u16string_view editMask, std::u16string_view value) {
    const ParsedMask mask = ParseMask(editMask);
    const std::vector<MaskPosition>& positions = mask.positions;
    // A mask without positions masks nothing.
    if (positions.empty()) return std::u16string(value);
    std::u16string out;

    if (!mask.saveLiterals) {
        // One run over all input positions, literals written between them.
        std::vector<std::size_t> inputs;
        for (std::size_t j = 0; j < positions.size(); ++j) {
            if (!positions[j].literal) inputs.push_back(j);
        }
        std::u16string filled;
        ParsedMask flat = mask;
        flat.positions.clear();
        for (std::size_t index : inputs) flat.positions.push_back(positions[index]);
        FillRun(flat, 0, inputs.size(), value, filled);
        std::size_t next = 0;
        for (const MaskPosition& position : positions) {
            out += position.literal ? position.character : filled[next++];
        }
        return out;
    }

    std::size_t at = 0;  // position in the value
    std::size_t j = 0;
    while (j < positions.size()) {
        if (positions[j].literal) {
            out += positions[j].character;
            if (at < value.size() && value[at] == positions[j].character) ++at;
            ++j;
            continue;
        }
        std::size_t end = j;
        while (end < positions.size() && !positions[end].literal) ++end;
        const bool hasTerminator = end < positions.size();
        const char16_t terminator = hasTerminator ? positions[end].character : 0;
        const std::size_t start = at;
        while (at < value.size() && at - start < end - j &&
               !(hasTerminator && value[at] == terminator)) {
            ++at;
        }
        FillRun(mask, j, end, value.substr(start, at - start), out);
        j = end;
    }
    return out;
}

}  // namespace kolvane
