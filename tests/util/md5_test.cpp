// MD5: the RFC 1321 test suite, feeding in pieces, text and file digests, and cross-checks
// against md5sum on generated data.
#include "util/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "tests/util/run_tool.h"

namespace kolvane {
namespace {

constexpr const char* kEmptyDigest = "d41d8cd98f00b204e9800998ecf8427e";

// Bytes from a fixed seed, with runs so that they are neither all random nor all alike.
std::string GeneratedBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i / 97) % 3 == 0 ? 'k' : random() & 0xFF);
    return bytes;
}

// md5sum's digest of the file at [path].
std::string Md5sumOf(const std::string& path) {
    return testing::RunTool("md5sum '" + path + "'").substr(0, 32);
}

TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", kEmptyDigest},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(Md5ToHex(Md5OfBytes(c.message)), c.digest) << c.message;
}

// Feeding a message in pieces of any size gives the digest of feeding it whole: the block
// buffer, the fast path over whole blocks and the padding near 56 bytes all agree.
TEST(Md5, FeedingInPiecesEqualsFeedingWhole) {
    for (std::size_t size : {55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 1000u}) {
        const std::string message = GeneratedBytes(size, 7);
        const Md5Digest whole = Md5OfBytes(message);
        for (std::size_t piece : {1u, 3u, 63u, 64u, 65u}) {
            Md5Context context;
            Md5Reset(context);
            for (std::size_t at = 0; at < size; at += piece)
                Md5Feed(context, message.data() + at, std::min(piece, size - at));
            EXPECT_EQ(Md5Finish(context), whole) << "size " << size << " piece " << piece;
        }
    }
}

TEST(Md5, FinishWipesTheContext) {
    Md5Context context;
    Md5Reset(context);
    Md5Feed(context, "abc", 3);
    Md5Finish(context);
    const Md5Context zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(Md5, TextIsDigestedAsUtf16LittleEndian) {
    EXPECT_EQ(Md5ToHex(Md5OfText(u"")), kEmptyDigest);
    EXPECT_EQ(Md5OfText(u"abc"), Md5OfBytes(std::string("a\0b\0c\0", 6)));
    EXPECT_EQ(Md5OfText(u"中"), Md5OfBytes("\x2D\x4E"));

    // 100 code units are 200 bytes: three whole blocks and a partial one, checked by md5sum.
    std::u16string text;
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        const char16_t unit = static_cast<char16_t>(0x4E00 + i * 37);
        text.push_back(unit);
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    const testing::TempFile file("md5_text_200.bin", bytes);
    EXPECT_EQ(Md5ToHex(Md5OfText(text)), Md5sumOf(file.Path()));
}

TEST(Md5, FilesAgreeWithMd5sum) {
    // 1 000 000 bytes, and a size over several read pieces that ends in a partial block.
    for (std::size_t size : {std::size_t{1000000}, std::size_t{3 * 1048576 + 17}}) {
        const testing::TempFile file("md5_file_" + std::to_string(size) + ".bin",
                                     GeneratedBytes(size, static_cast<unsigned>(size)));
        EXPECT_EQ(Md5ToHex(Md5OfFile(file.Path())), Md5sumOf(file.Path())) << size;
    }
}

TEST(Md5, UnreadableFilesGiveTheDigestOfNoBytes) {
    const testing::TempFile empty("md5_empty.bin", "");
    const std::string missing =
        (std::filesystem::path(::testing::TempDir()) / "md5_no_such_file.bin").string();
    std::filesystem::remove(missing);
    for (const std::string& path :
         {empty.Path(), missing, std::string(::testing::TempDir()), std::string("/dev/zero")})
        EXPECT_EQ(Md5ToHex(Md5OfFile(path)), kEmptyDigest) << path;
}

TEST(Md5, HexIsLowerCaseHighDigitFirst) {
    Md5Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<std::uint8_t>(i * 17);
    EXPECT_EQ(Md5ToHex(digest), "00112233445566778899aabbccddeeff");
    digest[0] = 0x0A;
    digest[15] = 0xF0;
    EXPECT_EQ(Md5ToHex(digest), "0a112233445566778899aabbccddeef0");
}

}  // namespace
}  // namespace kolvane
