// Reading and saving script files, and the CR LF text of a string list.
#include "util/script_file.h"

#include <algorithm>

#include "util/charset.h"
#include "util/file_replacement.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

bool HoldsNonAscii(std::string_view bytes) {
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// UTF-16 text after its mark. An odd last byte cannot be a character; it becomes U+FFFD rather
// than vanishing, so that the damage stays visible after a save.
std::u16string DecodeUtf16(std::string_view bytes, CodePage codePage) {
    std::u16string text = DecodeBytes(bytes, codePage);
    if (bytes.size() % 2 != 0) text.push_back(u'\uFFFD');
    return text;
}

}  // namespace

ScriptText DecodeScriptBytes(std::string_view bytes) {
    // The marks are tested in this order; FF FE 00 00 (UTF-32) is thus taken for UTF-16 LE.
    if (bytes.starts_with(kUtf16LEMark))
        return {DecodeUtf16(bytes.substr(2), kCodePageUtf16LE), ScriptEncoding::kUtf16LE};
    if (bytes.starts_with(kUtf16BEMark))
        return {DecodeUtf16(bytes.substr(2), kCodePageUtf16BE), ScriptEncoding::kUtf16BE};
    if (bytes.starts_with(kUtf8Mark))
        return {Utf8ToText(bytes.substr(3)), ScriptEncoding::kUtf8Mark};
    if (HoldsNonAscii(bytes) && IsValidUtf8(bytes))
        return {Utf8ToText(bytes), ScriptEncoding::kUtf8};
    return {AnsiToText(bytes), ScriptEncoding::kAnsi};
}

ScriptText ReadScriptFile(const std::string& path, FileKinds kinds) {
    FileStream file(path, FileStream::kOpenRead | FileStream::kShareDenyNone, kinds);
    return DecodeScriptBytes(file.ReadRest());
}

ScriptEncoding EncodingForNewText(std::u16string_view text) {
    return EncodingForSaving(text, ScriptEncoding::kAnsi);
}

ScriptEncoding EncodingForSaving(std::u16string_view text, ScriptEncoding encoding) {
    if (encoding != ScriptEncoding::kAnsi) return encoding;
    // A character survives the code page exactly when encoding and decoding give it back;
    // this also catches best-fit mappings that would change a character into another.
    if (AnsiToText(TextToAnsi(text)) == text) return ScriptEncoding::kAnsi;
    return ScriptEncoding::kUtf8Mark;
}

std::string EncodeScriptText(std::u16string_view text, ScriptEncoding encoding) {
    switch (encoding) {
        case ScriptEncoding::kUtf8:
            return TextToUtf8(text);
        case ScriptEncoding::kUtf8Mark:
            return std::string(kUtf8Mark) + TextToUtf8(text);
        case ScriptEncoding::kUtf16LE:
            return std::string(kUtf16LEMark) + EncodeText(text, kCodePageUtf16LE);
        case ScriptEncoding::kUtf16BE:
            return std::string(kUtf16BEMark) + EncodeText(text, kCodePageUtf16BE);
        case ScriptEncoding::kAnsi:
            break;
    }
    return TextToAnsi(text);
}

ScriptEncoding SaveScriptFile(const std::string& path, const ScriptText& script) {
    const ScriptEncoding encoding = EncodingForSaving(script.text, script.encoding);
    const std::string bytes = EncodeScriptText(script.text, encoding);
    ReplaceFileContent(path, bytes);
    return encoding;
}

std::vector<std::u16string> SplitTextLines(std::u16string_view text) {
    std::vector<std::u16string> lines;
    StopPoll poll;
    size_t start = 0;
    while (start < text.size()) {
        poll.Tick();
        size_t end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
        lines.emplace_back(text.substr(start, end - start));
        // CR LF is one break; a lone CR or LF is one break each.
        if (end < text.size() && text[end] == u'\r') {
            ++end;
            if (end < text.size() && text[end] == u'\n') ++end;
        } else if (end < text.size()) {
            ++end;
        }
        start = end;
    }
    return lines;
}

std::u16string JoinLinesCrLf(std::u16string_view text) {
    std::u16string joined;
    joined.reserve(text.size() + text.size() / 16 + 2);
    for (const std::u16string& line : SplitTextLines(text)) {
        joined += line;
        joined += u"\r\n";
    }
    return joined;
}

}  // namespace kolvane
