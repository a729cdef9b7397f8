// Decoding a whole byte stream to text, by its byte-order mark or by a given encoding.
#include "util/stream_text.h"

namespace kolvane {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";
constexpr std::string_view kGb18030Mark = "\x84\x31\x95\x33";

// The byte-order mark that [codePage] writes, or nothing for code pages without one.
std::string_view MarkOf(CodePage codePage) {
    switch (codePage) {
        case kCodePageUtf8:
            return kUtf8Mark;
        case kCodePageUtf16LE:
            return kUtf16LEMark;
        case kCodePageUtf16BE:
            return kUtf16BEMark;
        case kCodePageGb18030:
            return kGb18030Mark;
        default:
            return {};
    }
}

}  // namespace

std::u16string DecodeBytesText(std::string_view bytes, std::optional<CodePage> encoding) {
    if (!encoding) {
        for (const CodePage marked : {kCodePageUtf8, kCodePageUtf16LE, kCodePageUtf16BE}) {
            const std::string_view mark = MarkOf(marked);
            if (bytes.starts_with(mark)) return DecodeBytes(bytes.substr(mark.size()), marked);
        }
        return AnsiToText(bytes);
    }
    const std::string_view mark = MarkOf(*encoding);
    if (!mark.empty() && bytes.starts_with(mark)) bytes.remove_prefix(mark.size());
    return DecodeBytes(bytes, *encoding);
}

std::u16string DecodeStreamText(Stream& stream, std::optional<CodePage> encoding) {
    stream.SetPosition(0);
    const std::string bytes = stream.ReadRest();
    return DecodeBytesText(bytes, encoding);
}

}  // namespace kolvane
