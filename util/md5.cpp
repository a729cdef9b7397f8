// MD5 (RFC 1321): the block transform, padding, and the text and file digests.
#include "util/md5.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

namespace kolvane {
namespace {

// One message word, little-endian, from any byte offset (memcpy compiles to a plain load).
inline std::uint32_t LoadWord(const std::uint8_t* bytes) {
    std::uint32_t word;
    std::memcpy(&word, bytes, 4);
    // The message words are little-endian, so a big-endian machine swaps: the bytes 01 02 03 04
    // give 0x04030201 on both kinds.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

// The inverse of LoadWord, for the digest and the bit count: 0x67452301 is stored as 01 23 45 67.
// The word is passed by value, so the swap leaves the caller's state alone.
inline void StoreWord(std::uint8_t* bytes, std::uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    std::memcpy(bytes, &word, 4);
}

// Valid for n from 1 to 31; with 0 the right shift would be by 32, which is undefined. The steps
// pass 4 to 23.
inline std::uint32_t RotateLeft(std::uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// The four round functions. F and G are written in their forms with one operation fewer.
#define KOLVANE_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// A bitwise choice: where a bit of z is set the result takes x's bit, elsewhere y's. F chooses the
// same way between y and z, with x as the selector.
#define KOLVANE_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define KOLVANE_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define KOLVANE_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// Expands to two bare statements that name their arguments more than once, so it needs plain
// variables and cannot be the body of an unbraced if. The sums wrap modulo 2^32, as the algorithm
// requires; that is well defined because every operand is unsigned.
#define KOLVANE_MD5_STEP(f, a, b, c, d, word, constant, shift)               \
    (a) += f((b), (c), (d)) + (word) + static_cast<std::uint32_t>(constant); \
    (a) = RotateLeft((a), (shift)) + (b);

// Transforms [blocks] consecutive 64-byte blocks at [data] into [state].
// Fast path: the steps are written out so the compiler keeps everything in registers.
void Transform(std::uint32_t state[4], const std::uint8_t* data, std::size_t blocks) {
    // Local copies carry the chain from block to block; the caller's state is written once, after
    // the last block, and stays as it was when there are no blocks.
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += 64) {
        // Decoded once up front, because each of the four rounds reads all sixteen words in an
        // order of its own.
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i) x[i] = LoadWord(data + 4 * i);
        // The values before this block, added back after the 64 steps; the next block starts from
        // the sums.
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        // Instead of moving values between variables, each step shifts the argument roles by one:
        // the first updates a, the second updates d and already reads the new a. After four steps
        // the roles are back in place, so the steps must stay in this order. The word index starts
        // at 0 and goes up by 1 in this round, starts at 1 and goes up by 5 in the second, at 5 by
        // 3 in the third and at 0 by 7 in the fourth, modulo 16.
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, c, d, a, b, x[2], 0x242070db, 17)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, c, d, a, b, x[6], 0xa8304613, 17)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, b, c, d, a, x[7], 0xfd469501, 22)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, a, b, c, d, x[8], 0x698098d8, 7)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, a, b, c, d, x[12], 0x6b901122, 7)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, d, a, b, c, x[13], 0xfd987193, 12)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, c, d, a, b, x[14], 0xa679438e, 17)
        KOLVANE_MD5_STEP(KOLVANE_MD5_F, b, c, d, a, x[15], 0x49b40821, 22)

        KOLVANE_MD5_STEP(KOLVANE_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, d, a, b, c, x[6], 0xc040b340, 9)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, d, a, b, c, x[10], 0x02441453, 9)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14)
        KOLVANE_MD5_STEP(KOLVANE_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20)

        KOLVANE_MD5_STEP(KOLVANE_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, d, a, b, c, x[8], 0x8771f681, 11)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, b, c, d, a, x[6], 0x04881d05, 23)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16)
        KOLVANE_MD5_STEP(KOLVANE_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23)

        KOLVANE_MD5_STEP(KOLVANE_MD5_I, a, b, c, d, x[0], 0xf4292244, 6)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, d, a, b, c, x[7], 0x432aff97, 10)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, c, d, a, b, x[6], 0xa3014314, 15)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15)
        KOLVANE_MD5_STEP(KOLVANE_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21)

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef KOLVANE_MD5_STEP
#undef KOLVANE_MD5_I
#undef KOLVANE_MD5_H
#undef KOLVANE_MD5_G
#undef KOLVANE_MD5_F

// Bytes read from a file at a time by Md5OfFile.
constexpr std::size_t kFilePieceSize = 1 << 20;

}  // namespace

// Must run before the first Md5Feed, and again to reuse a context after Md5Finish, which zeroes
// these starting values.
void Md5Reset(Md5Context& context) {
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
    context.countLow = 0;
    context.countHigh = 0;
    std::memset(context.buffer, 0, sizeof context.buffer);
}

// Takes input in pieces of any size: it first tops up a partly filled buffer, then transforms
// whole blocks directly from the input, then keeps the rest. On return the buffer holds fewer than
// 64 pending bytes, and their number is not stored but follows from the bit count.
void Md5Feed(Md5Context& context, const void* bytes, std::size_t count) {
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    // Read before the count is updated below. After 100 bytes the count is 800 bits, 800 >> 3 is
    // 100, and 100 & 63 leaves 36 bytes pending. The low word is enough, as a block is only 512
    // bits.
    std::size_t filled = (context.countLow >> 3) & 63;

    // The 64-bit bit count: count × 8 added to (high, low) with carry.
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(context.countHigh) << 32) | context.countLow;
    // With a low word of 0xfffffff8, one more byte makes the low word 0 and carries 1 into the
    // high word. Past 2^64 bits the count wraps, as MD5 defines.
    const std::uint64_t added = bits + (static_cast<std::uint64_t>(count) << 3);
    context.countLow = static_cast<std::uint32_t>(added);
    context.countHigh = static_cast<std::uint32_t>(added >> 32);

    if (filled != 0) {
        const std::size_t room = 64 - filled;
        // When count equals room the block is complete and goes on to Transform, so a full buffer
        // is never left behind.
        if (count < room) {
            std::memcpy(context.buffer + filled, in, count);
            return;
        }
        std::memcpy(context.buffer + filled, in, room);
        Transform(context.state, context.buffer, 1);
        in += room;
        count -= room;
    }
    // Fast path: whole blocks are transformed where they stand in the input.
    if (count >= 64) {
        // 200 bytes give 3 blocks (192 bytes) here and leave 8 for the buffer.
        Transform(context.state, in, count / 64);
        in += count & ~static_cast<std::size_t>(63);
        count &= 63;
    }
    // The buffer is empty whenever this line is reached, so the rest goes to its start.
    if (count != 0) std::memcpy(context.buffer, in, count);
}

// Pads by feeding the context itself, so the pending bytes pass through the same path as the
// input. The context is zeroed at the end and needs Md5Reset before further use.
Md5Digest Md5Finish(Md5Context& context) {
    std::uint8_t length[8];
    // Saved before the padding is fed, since Md5Feed would count the padding as message bits.
    StoreWord(length, context.countLow);
    StoreWord(length + 4, context.countHigh);

    // 0x80, then zeros up to 56 bytes modulo 64, then the bit count.
    static const std::uint8_t kPadding[64] = {0x80};
    const std::size_t filled = (context.countLow >> 3) & 63;
    // Between 1 and 64 bytes, so kPadding suffices: 3 pending bytes take 53, 55 take 1, and 56
    // take 64 because the length no longer fits in that block.
    const std::size_t padding = filled < 56 ? 56 - filled : 120 - filled;
    Md5Feed(context, kPadding, padding);
    // These 8 bytes complete the last block, so Md5Feed transforms it at once and the state below
    // is final.
    Md5Feed(context, length, 8);

    Md5Digest digest;
    for (int i = 0; i < 4; ++i) StoreWord(digest.data() + 4 * i, context.state[i]);
    std::memset(&context, 0, sizeof context);
    return digest;
}

// Digests the text's UTF-16 units, low byte first, so "A" counts as the bytes 41 00 and its digest
// differs from that of the one-byte string in Md5OfBytes.
Md5Digest Md5OfText(std::u16string_view text) {
    Md5Context context;
    Md5Reset(context);
    if constexpr (std::endian::native == std::endian::little) {
        Md5Feed(context, text.data(), text.size() * 2);
    } else {
        for (char16_t unit : text) {
            const std::uint8_t pair[2] = {static_cast<std::uint8_t>(unit),
                                          static_cast<std::uint8_t>(unit >> 8)};
            Md5Feed(context, pair, 2);
        }
    }
    return Md5Finish(context);
}

Md5Digest Md5OfBytes(std::string_view bytes) {
    Md5Context context;
    Md5Reset(context);
    Md5Feed(context, bytes.data(), bytes.size());
    return Md5Finish(context);
}

// The file is read in large pieces rather than mapped: a mapping faults (SIGBUS) when another
// process shortens the file while it is digested, and reading is as fast. Only regular files are
// read, as only they could be mapped; a device or a pipe gives the digest of no bytes.
Md5Digest Md5OfFile(const std::string& path) {
    Md5Context context;
    Md5Reset(context);
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer; the file type is only
    // checked afterwards.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // No error is reported: a file that cannot be opened gives the same digest as an empty one.
    if (fd < 0) return Md5Finish(context);

    struct stat info {};
    // Asks the open descriptor rather than the path, so the file checked is the file read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
        ::close(fd);
        return Md5Finish(context);
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The bytes the file held when it was opened, or fewer when it shrinks meanwhile.
    auto remaining = static_cast<std::uint64_t>(info.st_size);
    // A small file gets a buffer of just its size; empty files have already returned, so it is at
    // least 1 byte.
    const std::size_t pieceSize = remaining < kFilePieceSize ? remaining : kFilePieceSize;
    std::unique_ptr<std::uint8_t[]> piece(new std::uint8_t[pieceSize]);
    bool failed = false;
    while (remaining > 0) {
        // The cap keeps out bytes appended after the size was taken.
        const std::size_t want = remaining < pieceSize ? remaining : pieceSize;
        const ssize_t got = ::read(fd, piece.get(), want);
        // A signal interrupted the read before it delivered anything, so the same request is
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed = true;
            break;
        }
        // The file ended early; unlike after a read error, the bytes digested so far stand.
        if (got == 0) break;
        Md5Feed(context, piece.get(), static_cast<std::size_t>(got));
        // A read may return less than asked; the loop goes on from what actually arrived.
        remaining -= static_cast<std::uint64_t>(got);
    }
    ::close(fd);
    // A read error gives the digest of no bytes, as an unreadable file does.
    if (failed) Md5Reset(context);
    return Md5Finish(context);
}

// Two lowercase digits per byte, high half first: 0xd4 becomes "d4". The 32 characters match the
// 16 digest bytes.
std::string Md5ToHex(const Md5Digest& digest) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex(32, '0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}

}  // namespace kolvane
