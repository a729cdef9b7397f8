// Percent-encoding in its three flavours: URL bytes (decode and encode) and the %XX / %uXXXX
// escape form of UTF-16 text.
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// The message of the one error this layer raises (class "EConvertError").
inline constexpr const char* kInvalidHexDigitInUrl = "Invalid hex digit in URL";

// Decodes URL bytes: "%XX" becomes the character with code XX (U+0000 to U+00FF), "+" a space,
// every other byte is decoded on its own in the ANSI code page. A "%" not followed by two
// hexadecimal digits raises EConvertError "Invalid hex digit in URL".
std::u16string UrlDecodeBytes(std::string_view data);

// Encodes bytes for a URL: A-Z, a-z, 0-9, "-", "." and "_" stay, a space becomes "+" when
// [spaceAsPlus] and "%20" otherwise, every other byte "%XX" in upper-case hexadecimal.
std::u16string UrlEncodeBytes(std::string_view data, bool spaceAsPlus);

// Escapes text per UTF-16 code unit: ASCII letters and digits stay, units up to 255 become
// "%XX", units above 255 "%uXXXX" (upper-case hexadecimal).
std::u16string EscapeUnicode(std::u16string_view s);

// Reverses EscapeUnicode: "%uXXXX" (lower-case "u" only) and "%XX" become the code unit they
// name, in either letter case. A "%" whose digits are missing or not hexadecimal is kept as it
// stands, and so are the characters after it.
std::u16string UnescapeUnicode(std::u16string_view s);

}  // namespace kolvane
