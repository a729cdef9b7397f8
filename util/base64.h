// Base64 encoding and decoding of narrow (byte) strings.
//
// Encoding is the standard form with "=" padding and no line breaks. Decoding is lenient and
// never fails: it reads whole groups of four characters and stops at the first padded group.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The 64 digits in value order followed by the pad character, whose position (64) is its value.
inline constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

// The Base64 text of [data].
std::u16string Base64EncodeBytes(std::string_view data);

// The bytes of the Base64 text [s]: floor(length / 4) groups are read, a trailing incomplete
// group is ignored, decoding ends at the first group holding a pad. A character outside the
// alphabet (line breaks included) counts as the digit "A" (value 0).
std::string Base64DecodeText(std::string_view s);

}  // namespace kolvane
