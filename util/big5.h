// Big5 pages to simplified Chinese text: decode Big5, keep what GBK can hold, then map
// traditional characters to simplified ones.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// Decodes [data] as Big5 (code page 950), replaces characters GBK cannot represent with "?",
// and maps traditional Chinese characters to simplified ones (ICU's "Hant-Hans"); other
// characters are unchanged.
std::u16string Big5ToSimplified(std::string_view data);

}  // namespace kolvane
