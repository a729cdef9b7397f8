// Names compared with ASCII letters' case ignored (other characters must match exactly): grammar
// and language names, automation members, database protocols, fields and parameters.
#pragma once

#include <string_view>
#include <type_traits>

namespace kolvane {

namespace ascii_case {
// The two sides may be of different character types (a narrow placeholder name against a
// UTF-16 text); characters are compared by their code values.
template <typename Left, typename Right>
constexpr bool Same(std::basic_string_view<Left> left, std::basic_string_view<Right> right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        char32_t a = static_cast<std::make_unsigned_t<Left>>(left[i]);
        char32_t b = static_cast<std::make_unsigned_t<Right>>(right[i]);
        if (a >= U'A' && a <= U'Z') a += 32;
        if (b >= U'A' && b <= U'Z') b += 32;
        if (a != b) return false;
    }
    return true;
}
}  // namespace ascii_case

inline bool SameIgnoringAsciiCase(std::u16string_view left, std::u16string_view right) {
    return ascii_case::Same(left, right);
}

inline bool SameIgnoringAsciiCase(std::string_view left, std::string_view right) {
    return ascii_case::Same(left, right);
}

inline bool SameIgnoringAsciiCase(std::string_view left, std::u16string_view right) {
    return ascii_case::Same(left, right);
}

}  // namespace kolvane
