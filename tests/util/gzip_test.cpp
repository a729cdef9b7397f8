// The gzip container: round trips, header fields, the container and inflate errors, the stream
// reader's positions, and cross-checks against the gzip tool on generated data.
#include "util/gzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "tests/util/gzip_bomb.h"
#include "tests/util/run_tool.h"
#include "util/error.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {
namespace {

// Text from a fixed seed: runs of repeated words (compressible) and random code units,
// surrogates included.
std::u16string GeneratedText(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::u16string text;
    while (text.size() < length) {
        if (random() % 2 == 0) {
            text += u"页面 page 文本 ";
        } else {
            for (int i = 0; i < 40; ++i) text.push_back(static_cast<char16_t>(random() & 0xFFFF));
        }
    }
    text.resize(length);
    return text;
}

// Bytes from a fixed seed, half compressible.
std::string GeneratedBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i / 512) % 2 == 0 ? "gzip "[i % 5] : random() & 0xFF);
    return bytes;
}

std::string Utf16LeBytes(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Expects [action] to raise an Error of [className] with [message].
void ExpectError(const std::function<void()>& action, const std::string& className,
                 const std::string& message, const std::string& label) {
    try {
        action();
        ADD_FAILURE() << label << ": no error, expected " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), className) << label;
        EXPECT_EQ(error.Message(), message) << label;
    }
}

void ExpectGunzipTextError(const std::string& member, const std::string& message,
                           const std::string& label) {
    ExpectError([&] { GunzipText(member); }, kDecompressionErrorClass, message, label);
}

// The deflate data of a member without optional header fields.
std::string DeflateDataOf(const std::string& member) {
    return member.substr(10, member.size() - 18);
}

TEST(Gzip, TextsRoundTrip) {
    const std::u16string texts[] = {u"", u"a", u"中文abc", std::u16string(100000, u'x'),
                                    GeneratedText(300000, 1)};
    for (const auto& text : texts) {
        const std::string member = GzipText(text);
        EXPECT_EQ(member.substr(0, 10), std::string("\x1F\x8B\x08\0\0\0\0\0\0\0", 10));
        EXPECT_EQ(GunzipText(member), text) << text.size();
    }
}

TEST(Gzip, HeaderFieldsAreWrittenAndRead) {
    // 1.5 days after 1970-01-01 is 129600 seconds.
    const std::string member = GzipText(u"body", "page.html", "fetched", 25569 + 1.5);
    EXPECT_EQ(static_cast<std::uint8_t>(member[3]), 0x18);
    EXPECT_EQ(member.substr(4, 4), std::string("\x40\xFA\x01\x00", 4));
    EXPECT_EQ(member.substr(10, 18), std::string("page.html\0fetched\0", 18));

    GzipHeader header;
    EXPECT_EQ(GunzipText(member, &header), u"body");
    EXPECT_EQ(header.fileName, "page.html");
    EXPECT_EQ(header.comment, "fetched");
    EXPECT_DOUBLE_EQ(header.dateTime, 25569 + 1.5);

    // Without a date-time MTIME is 0 and reads back as 0.0; a name stops at a zero byte.
    GzipHeader plain{"old", "old", 7};
    GunzipText(GzipText(u"x", std::string("a\0b", 3)), &plain);
    EXPECT_EQ(plain.fileName, "a");
    EXPECT_EQ(plain.comment, "");
    EXPECT_EQ(plain.dateTime, 0.0);
}

// A member with every optional header field: FEXTRA skipped, FNAME and FCOMMENT read, FHCRC
// skipped without being checked.
TEST(Gzip, OptionalHeaderFieldsAreSkipped) {
    const std::string plain = GzipText(u"fields");
    const std::string data = DeflateDataOf(plain);
    const std::string trailer = plain.substr(plain.size() - 8);
    const std::string member = std::string("\x1F\x8B\x08\x1E\0\0\0\0\0\x03", 10) +
                               std::string("\x04\0XY\0Z", 6) + std::string("n.txt\0", 6) +
                               std::string("c\0", 2) + "\xAB\xCD" + data + trailer;
    GzipHeader header;
    EXPECT_EQ(GunzipText(member, &header), u"fields");
    EXPECT_EQ(header.fileName, "n.txt");
    EXPECT_EQ(header.comment, "c");

    MemoryStream source(member);
    MemoryStream destination;
    GunzipStream(source, destination);
    EXPECT_EQ(destination.Bytes(), Utf16LeBytes(u"fields"));
}

TEST(Gzip, DamagedMembersFail) {
    const std::string good = GzipText(GeneratedText(5000, 2));
    const std::string data = DeflateDataOf(good);
    const std::string trailer = good.substr(good.size() - 8);
    auto with = [&](std::size_t index, char value) {
        std::string member = good;
        member[index] = value;
        return member;
    };
    // [stream] marks the cases that read the same from a stream; in the others the stream
    // reader would take the trailer bytes for deflate data.
    struct Case {
        const char* label;
        std::string member;
        const char* message;
        bool stream;
    } cases[] = {
        {"empty", "", "Data error", true},
        {"nine bytes", good.substr(0, 9), "Data error", true},
        {"ID1", with(0, 0x1E), "Data error", true},
        {"ID2", with(1, 0x00), "Data error", true},
        {"method", with(2, 7), "Data error", true},
        {"reserved flag", with(3, 0x20), "Data error", true},
        {"header only", good.substr(0, 10) + trailer, "Data error", false},
        {"name runs into the trailer", with(3, 0x08).substr(0, 10) + "name" + trailer, "Data error",
         false},
        {"extra runs past the data", with(3, 0x04).substr(0, 10) + "\xFF\xFF" + data + trailer,
         "Data error", true},
        {"CRC", with(good.size() - 8, good[good.size() - 8] ^ 1), "Data error", true},
        {"size", with(good.size() - 1, good[good.size() - 1] ^ 1), "Data error", true},
        {"invalid block type", with(10, 0x07), "Data error", true},
        {"truncated deflate data", good.substr(0, 10) + data.substr(0, data.size() / 2) + trailer,
         "Buffer error", false},
    };
    for (const auto& c : cases) {
        ExpectGunzipTextError(c.member, c.message, c.label);
        if (!c.stream) continue;
        MemoryStream source(c.member);
        MemoryStream destination;
        ExpectError([&] { GunzipStream(source, destination); }, kDecompressionErrorClass, c.message,
                    std::string("stream: ") + c.label);
    }
    // A stream that ends inside the deflate data fails with the inflater's status.
    MemoryStream truncated(good.substr(0, 10) + data.substr(0, data.size() / 2));
    MemoryStream destination;
    ExpectError([&] { GunzipStream(truncated, destination); }, kDecompressionErrorClass,
                "Buffer error", "stream: truncated deflate data");
}

TEST(Gzip, FailureLeavesTheHeaderUntouched) {
    GzipHeader header{"keep", "keep", 3};
    std::string member = GzipText(u"abc", "name");
    member[member.size() - 5] ^= 1;
    ExpectError([&] { GunzipText(member, &header); }, kDecompressionErrorClass, "Data error",
                "CRC");
    EXPECT_EQ(header.fileName, "keep");
    EXPECT_EQ(header.dateTime, 3);
}

TEST(Gzip, StatusTexts) {
    const std::pair<int, const char*> cases[] = {
        {2, "Need dictionary"},      {1, "Stream end"},    {0, "OK"},
        {-1, "File error"},          {-2, "Stream error"}, {-3, "Data error"},
        {-4, "Insufficient memory"}, {-5, "Buffer error"}, {-6, "Incompatible version"}};
    for (const auto& [status, text] : cases) EXPECT_STREQ(ZlibStatusText(status), text);
}

// The stream reader stops right after the member's trailer and appends at the destination's
// position, over several input and output pieces.
TEST(Gzip, StreamLeavesBothStreamsAfterTheMember) {
    const std::u16string text = GeneratedText(200000, 3);
    const std::string member = GzipText(text);
    MemoryStream source("lead" + member + "NEXT MEMBER");
    source.SetPosition(4);
    MemoryStream destination(std::string("prefix"));
    destination.SetPosition(6);

    GunzipStream(source, destination);
    EXPECT_EQ(source.Position(), static_cast<std::int64_t>(4 + member.size()));
    EXPECT_EQ(source.ReadRest(), "NEXT MEMBER");
    EXPECT_EQ(destination.Position(), destination.Size());
    EXPECT_EQ(destination.Bytes(), "prefix" + Utf16LeBytes(text));
}

TEST(Gzip, StreamErrorsOfTheContainer) {
    const std::string good = GzipText(u"stream");
    struct Case {
        const char* label;
        std::string source;
    } cases[] = {
        {"empty", ""},
        {"nine bytes", good.substr(0, 9)},
        {"extra length cut", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\0\x05", 11)},
        {"extra past the end", std::string("\x1F\x8B\x08\x04\0\0\0\0\0\0\x05\0abc", 14)},
        {"name never ends", std::string("\x1F\x8B\x08\x08\0\0\0\0\0\0name", 14)},
        {"trailer short", good.substr(0, good.size() - 3)},
    };
    for (const auto& c : cases) {
        MemoryStream source(c.source);
        MemoryStream destination;
        ExpectError([&] { GunzipStream(source, destination); }, kDecompressionErrorClass,
                    "Data error", c.label);
    }
}

// The output's CRC does not depend on reading the destination back, so a destination opened for
// writing only receives a valid member.
TEST(Gzip, StreamIntoAWriteOnlyFile) {
    const std::u16string text = GeneratedText(100000, 4);
    const testing::TempFile file("gzip_write_only.bin", "");
    const std::string& path = file.Path();
    MemoryStream source(GzipText(text));
    {
        FileStream destination(path, FileStream::kOpenWrite);
        GunzipStream(source, destination);
    }
    FileStream written(path, FileStream::kOpenRead);
    EXPECT_EQ(written.ReadRest(), Utf16LeBytes(text));
}

// Our members unpack with gzip -dc to the text's UTF-16 little-endian bytes.
TEST(Gzip, GzipToolReadsOurMembers) {
    const std::u16string text = GeneratedText(250000, 5);
    const testing::TempFile file("gzip_ours.gz", GzipText(text, "ours.txt", "a comment", 45000.25));
    const std::string& path = file.Path();
    EXPECT_EQ(testing::RunTool("gzip -dc < '" + path + "'"), Utf16LeBytes(text));
}

// Members written by gzip -n unpack to the same bytes, as text and as a stream; a content of odd
// length unpacks as a stream but fails the text's length check.
TEST(Gzip, WeReadGzipToolMembers) {
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, std::size_t{300001},
                             std::size_t{300002}}) {
        const std::string content = GeneratedBytes(size, static_cast<unsigned>(size));
        const testing::TempFile file("gzip_tool_" + std::to_string(size) + ".bin", content);
        const std::string& path = file.Path();
        const std::string member = testing::RunTool("gzip -n -c < '" + path + "'");

        MemoryStream source(member);
        MemoryStream destination;
        GunzipStream(source, destination);
        EXPECT_EQ(destination.Bytes(), content) << size;
        EXPECT_EQ(source.Position(), static_cast<std::int64_t>(member.size())) << size;

        if (size % 2 == 1) {
            ExpectGunzipTextError(member, "Data error", "odd length " + std::to_string(size));
        } else {
            EXPECT_EQ(Utf16LeBytes(GunzipText(member)), content) << size;
        }
    }
}

// gzip without -n stores the file's name and modification time.
TEST(Gzip, GzipToolNameAndTimeAreRead) {
    const std::u16string text = u"named member 命名";
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("gzip_named_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "report.txt";
    std::ofstream(file, std::ios::binary) << Utf16LeBytes(text);
    const long seconds = 1700000000;
    struct utimbuf times {
        seconds, seconds
    };
    const int touched = ::utime(file.c_str(), &times);
    const std::string member =
        touched == 0 ? testing::RunTool("gzip -c '" + file.string() + "'") : "";
    std::filesystem::remove_all(folder);
    ASSERT_EQ(touched, 0);
    ASSERT_GT(member.size(), 3u);
    EXPECT_EQ(static_cast<std::uint8_t>(member[3]) & 0x08, 0x08);
    GzipHeader header;
    EXPECT_EQ(GunzipText(member, &header), text);
    EXPECT_EQ(header.fileName, "report.txt");
    EXPECT_DOUBLE_EQ(header.dateTime, seconds / 86400.0 + 25569);
}

// Both readers notice a stop of the run within a piece, however much is still to unpack, and a
// member that unpacks past the size its trailer states fails as soon as it does.
TEST(Gzip, AStopEndsUnpackingAtOnceAndOversizedContentFailsEarly) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer marks the shadow of the whole output room (gigabytes) when the unpacking
    // gives it back, which alone takes a second or two; the build without it holds the second.
    constexpr auto kStopBound = std::chrono::milliseconds(5000);
#else
    constexpr auto kStopBound = std::chrono::milliseconds(1000);
#endif
    const std::string bomb = testing::GzipBomb(2048);  // 2 GiB of zeros
    struct Reader {
        const char* what;
        std::function<void()> unpack;
    };
    MemoryStream source{bomb};
    class Discard final : public Stream {
        std::int64_t Read(void*, std::int64_t) override { return 0; }
        std::int64_t Write(const void*, std::int64_t count) override { return count; }
        std::int64_t Seek(std::int64_t, Origin) override { return 0; }
        void SetSize(std::int64_t) override {}
    } discard;
    const Reader readers[] = {
        {"GunzipText", [&] { GunzipText(bomb); }},
        {"GunzipStream", [&] { GunzipStream(source, discard); }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.what);
        std::atomic<bool> stop{false};
        StopRequestScope scope(&stop);
        std::chrono::steady_clock::time_point stoppedAt;
        std::thread stopper([&stop, &stoppedAt] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stoppedAt = std::chrono::steady_clock::now();
            stop = true;
        });
        bool stopped = false;
        try {
            reader.unpack();
        } catch (const RunStopped&) {
            stopped = true;
        }
        const auto ended = std::chrono::steady_clock::now();
        stopper.join();
        EXPECT_TRUE(stopped);
        EXPECT_LT(ended - stoppedAt, kStopBound);
    }

    // The trailer states 1 MiB, the data holds 2 GiB: "Data error" once past 1 MiB, not after
    // unpacking it all.
    std::string oversized = bomb;
    oversized.replace(oversized.size() - 4, 4, std::string("\x00\x00\x10\x00", 4));
    const auto start = std::chrono::steady_clock::now();
    ExpectError([&] { GunzipText(oversized); }, kDecompressionErrorClass, "Data error",
                "oversized");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace kolvane
