// Code pages and conversions between narrow bytes and UTF-16 text.
//
// Text inside Kolvane is UTF-16 (std::u16string). A narrow string is bytes in some code page;
// code pages are named by their Windows numbers (936 GBK, 950 Big5, 65001 UTF-8, ...), because
// scripts, pages and stored files speak of them that way. The system ANSI code page is GBK
// unless the environment variable KOLVANE_CODEPAGE names another (a number or a name such as
// "utf-8").
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kolvane {

using CodePage = std::uint16_t;

inline constexpr CodePage kCodePageGbk = 936;
inline constexpr CodePage kCodePageBig5 = 950;
inline constexpr CodePage kCodePageUtf16LE = 1200;
inline constexpr CodePage kCodePageUtf16BE = 1201;
inline constexpr CodePage kCodePageWindows1252 = 1252;
inline constexpr CodePage kCodePageLatin1 = 28591;
inline constexpr CodePage kCodePageGb18030 = 54936;
inline constexpr CodePage kCodePageUtf8 = 65001;

// The system ANSI code page: read once from KOLVANE_CODEPAGE, GBK when unset or unknown.
CodePage AnsiCodePage();

// Sets the ANSI code page for the rest of the process (tests and the command line use it).
void SetAnsiCodePage(CodePage codePage);

// The code page a charset name stands for ("gbk", "gb2312", "big5", "utf-8", "windows-1252",
// "iso-8859-1", a plain number, ...), ignoring case; nothing when it is unknown.
std::optional<CodePage> CodePageFromName(std::string_view name);

// Decodes [bytes] in [codePage]; malformed sequences become U+FFFD.
std::u16string DecodeBytes(std::string_view bytes, CodePage codePage);

// Encodes [text] in [codePage]; characters the code page cannot represent become "?".
std::string EncodeText(std::u16string_view text, CodePage codePage);

// Shorthands for the ANSI code page and for UTF-8.
inline std::u16string AnsiToText(std::string_view bytes) {
    return DecodeBytes(bytes, AnsiCodePage());
}
inline std::string TextToAnsi(std::u16string_view text) {
    return EncodeText(text, AnsiCodePage());
}
std::u16string Utf8ToText(std::string_view bytes);
std::string TextToUtf8(std::u16string_view text);

// Whether [bytes] are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

}  // namespace kolvane
