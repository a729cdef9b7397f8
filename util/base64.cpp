// Base64 encoding and decoding of narrow (byte) strings.
#include "util/base64.h"

#include <array>

namespace kolvane {

namespace {

// Digits have the values 0 to 63, so 64 cannot be confused with one.
constexpr int kPadValue = 64;

// The value of each byte as a Base64 character: its position in the alphabet, 0 when absent.
constexpr std::array<unsigned char, 256> MakeDecodeTable() {
    std::array<unsigned char, 256> table{};
    // The loop takes in the pad character as well, which is how its entry becomes 64.
    for (std::size_t position = 0; position < kBase64Alphabet.size(); ++position)
        table[static_cast<unsigned char>(kBase64Alphabet[position])] =
            static_cast<unsigned char>(position);
    return table;
}

constexpr std::array<unsigned char, 256> kDecodeTable = MakeDecodeTable();

}  // namespace

std::u16string Base64EncodeBytes(std::string_view data) {
    std::u16string result;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    result.reserve((data.size() + 2) / 3 * 4);
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form 24 bits, cut into four 6-bit digits: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu".
        const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        result.push_back(static_cast<char16_t>(kBase64Alphabet[(group >> 18) & 63]));
        result.push_back(static_cast<char16_t>(kBase64Alphabet[(group >> 12) & 63]));
        result.push_back(static_cast<char16_t>(kBase64Alphabet[(group >> 6) & 63]));
        result.push_back(static_cast<char16_t>(kBase64Alphabet[group & 63]));
    }
    const std::size_t rest = data.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: "M" alone gives the digits 19 and 16, so "TQ==", and
        // "Ma" gives "TWE=".
        const unsigned group = (bytes[i] << 16) | (rest == 2 ? bytes[i + 1] << 8 : 0);
        result.push_back(static_cast<char16_t>(kBase64Alphabet[(group >> 18) & 63]));
        result.push_back(static_cast<char16_t>(kBase64Alphabet[(group >> 12) & 63]));
        result.push_back(rest == 2 ? static_cast<char16_t>(kBase64Alphabet[(group >> 6) & 63])
                                   : u'=');
        result.push_back(u'=');
    }
    return result;
}

std::string Base64DecodeText(std::string_view s) {
    std::string result;
    const std::size_t groups = s.size() / 4;
    result.reserve(groups * 3);
    for (std::size_t g = 0; g < groups; ++g) {
        const auto* group = reinterpret_cast<const unsigned char*>(s.data() + g * 4);
        const unsigned a = kDecodeTable[group[0]], b = kDecodeTable[group[1]];
        const unsigned c = kDecodeTable[group[2]], d = kDecodeTable[group[3]];
        // The remainder matters when a pad stands in the first two places, where the sum can reach
        // 256 or more. For "TQ==" it is 19 * 4 + 16 / 16 = 77, the letter "M".
        result.push_back(static_cast<char>((a * 4 + b / 16) % 256));
        // A pad here means the group held one byte; leaving the loop also ignores whatever
        // follows.
        if (c == kPadValue) break;
        result.push_back(static_cast<char>((b % 16) * 16 + c / 4));
        if (d == kPadValue) break;
        result.push_back(static_cast<char>((c % 4) * 64 + d));
    }
    return result;
}

}  // namespace kolvane
