// Names compared with ASCII letters' case ignored (other characters must match exactly): grammar
// and language names, automation members, database protocols, fields and parameters.
#pragma once

#include <string_view>

namespace kolvane {

namespace ascii_case {
template <typename Char>
constexpr bool Same(std::basic_string_view<Char> left, std::basic_string_view<Char> right) {
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        Char a = left[i], b = right[i];
        if (a >= Char('A') && a <= Char('Z')) a = static_cast<Char>(a + 32);
        if (b >= Char('A') && b <= Char('Z')) b = static_cast<Char>(b + 32);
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

}  // namespace kolvane
