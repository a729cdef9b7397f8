// Decoding a whole stream: byte-order-mark detection, the ANSI fallback and a given encoding.
#include "util/stream_text.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace kolvane {
namespace {

using namespace std::string_literals;

TEST(StreamText, DecodesByMarkOrEncoding) {
    const CodePage saved = AnsiCodePage();
    SetAnsiCodePage(kCodePageGbk);
    struct Case {
        std::string bytes;
        std::optional<CodePage> encoding;
        std::u16string expected;
    } cases[] = {
        {"", std::nullopt, u""},
        {"\xEF\xBB\xBF\xE4\xB8\xAD", std::nullopt, u"\u4E2D"},
        {"\xFF\xFE\x2D\x4E\x61\0"s, std::nullopt, u"\u4E2Da"},
        {"\xFE\xFF\x4E\x2D\0a"s, std::nullopt, u"\u4E2Da"},
        {"\xD6\xD0xyz", std::nullopt, u"\u4E2Dxyz"},  // no mark: the ANSI code page
        {"\xEF\xBB\xBF", std::nullopt, u""},
        {"\xEF\xBB", std::nullopt, DecodeBytes("\xEF\xBB", kCodePageGbk)},  // a cut mark is data
        {"\xEF\xBB\xBF\xE4\xB8\xAD", kCodePageUtf8, u"\u4E2D"},
        {"\xE4\xB8\xAD", kCodePageUtf8, u"\u4E2D"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFz", kCodePageUtf8, u"\uFEFFz"},  // only one mark is skipped
        {"\xFF\xFE\x61\0"s, kCodePageUtf16LE, u"a"},
        {"a\0"s, kCodePageUtf16LE, u"a"},
        {"\xFE\xFF\0a"s, kCodePageUtf16BE, u"a"},
        {"\xFF\xFE\x61\0"s, kCodePageUtf8, u"\uFFFD\uFFFDa\0"s},  // another's mark is data
        {"\xA4\xA4\xA4\xE5", kCodePageBig5, u"\u4E2D\u6587"},
        {"\x84\x31\x95\x33\xD6\xD0", kCodePageGb18030, u"\u4E2D"},
    };
    for (const auto& c : cases) {
        MemoryStream stream(c.bytes);
        stream.Seek(0, Stream::Origin::End);  // the whole stream is read, wherever it stands
        EXPECT_EQ(DecodeStreamText(stream, c.encoding), c.expected)
            << "case with " << c.bytes.size() << " bytes";
    }
    SetAnsiCodePage(saved);
}

TEST(StreamText, ReadsAFileStream) {
    const std::string path =
        ::testing::TempDir() + std::to_string(::getpid()) + "_stream_text_sample.txt";
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBF"
                                             "caf\xC3\xA9\r\n";
    FileStream stream(path, FileStream::kOpenRead);
    EXPECT_EQ(DecodeStreamText(stream), u"caf\u00E9\r\n");
    std::remove(path.c_str());
}

}  // namespace
}  // namespace kolvane
