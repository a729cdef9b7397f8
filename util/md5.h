// MD5 digests (RFC 1321) of bytes, texts and files.
//
// The digest functions of the script library (Md5, FileMd5) are built on these routines. The
// transform is our own code: no crypto library is linked for one hash.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

// A 16-byte MD5 digest, bytes in RFC 1321 order.
using Md5Digest = std::array<std::uint8_t, 16>;

// The running state of one digest: four state words, the bit count (low, high) and the block
// being filled.
struct Md5Context {
    std::uint32_t state[4];
    std::uint32_t countLow;
    std::uint32_t countHigh;
    std::uint8_t buffer[64];
};

// Starts a new digest in [context].
void Md5Reset(Md5Context& context);

// Appends [count] bytes at [bytes] to the message.
void Md5Feed(Md5Context& context, const void* bytes, std::size_t count);

// Pads the message, returns its digest and wipes [context] (zero-filled).
Md5Digest Md5Finish(Md5Context& context);

// The digest of [text]'s UTF-16 little-endian bytes (two per code unit).
Md5Digest Md5OfText(std::u16string_view text);

// The digest of [bytes] as they stand.
Md5Digest Md5OfBytes(std::string_view bytes);

// The digest of the bytes of the file at [path] (UTF-8). Never fails: a file that cannot be
// opened or read, a missing file and an empty file all give the digest of no bytes.
Md5Digest Md5OfFile(const std::string& path);

// The 32 lower-case hexadecimal digits of [digest], high digit of each byte first.
std::string Md5ToHex(const Md5Digest& digest);

}  // namespace kolvane
