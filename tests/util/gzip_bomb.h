// A gzip member that unpacks to a great many zero bytes from very few: one deflate block of
// 1 MiB of zeros, written [mebibytes] times over (each copy only refers back to zeros), then an
// empty final block and the trailer of that content: a valid member, only a huge one.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace kolvane::testing {

inline std::string GzipBomb(std::size_t mebibytes) {
    const std::string zeros(std::size_t{1} << 20, '\0');
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string block(deflateBound(&stream, zeros.size()) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = static_cast<uInt>(block.size());
    deflate(&stream, Z_FULL_FLUSH);  // ends on a byte boundary, not final
    block.resize(stream.total_out);
    deflateEnd(&stream);

    std::string member("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    member.reserve(member.size() + block.size() * mebibytes + 16);
    for (std::size_t i = 0; i < mebibytes; ++i) member += block;
    member += std::string("\x03\x00", 2);  // an empty final block
    const uLong pieceCrc =
        crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
    uLong crc = 0;
    for (std::size_t i = 0; i < mebibytes; ++i) {
        crc = crc32_combine(crc, pieceCrc, static_cast<z_off_t>(zeros.size()));
    }
    const auto size = static_cast<std::uint32_t>(mebibytes << 20);
    for (const std::uint32_t field : {static_cast<std::uint32_t>(crc), size}) {
        for (int i = 0; i < 4; ++i) member.push_back(static_cast<char>(field >> (8 * i)));
    }
    return member;
}

}  // namespace kolvane::testing
