// The gzip container: member header and trailer around zlib's raw deflate and inflate.
#include "util/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>

#include "util/error.h"
#include "util/stop_request.h"
#include "util/text_helpers.h"

namespace kolvane {
namespace {

// Header bytes and flag bits of a gzip member.
constexpr std::uint8_t kId1 = 0x1F;
constexpr std::uint8_t kId2 = 0x8B;
constexpr std::uint8_t kMethodDeflate = 8;
constexpr std::uint8_t kFlagHeaderCrc = 0x02;
constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;
constexpr std::uint8_t kFlagComment = 0x10;
constexpr std::uint8_t kFlagsReserved = 0xE0;
constexpr std::size_t kHeaderSize = 10;
constexpr std::size_t kTrailerSize = 8;

// Raw deflate (no zlib wrapper) with a 15-bit window; memory level 9 when compressing.
constexpr int kWindowBits = -15;
constexpr int kMemoryLevel = 9;

// Deflate data gives at most 258 bytes for every 2 bits: 1032 bytes per byte.
constexpr std::size_t kDeflateMaxRatio = 1032;

// Bytes read from the source, and produced by inflate, at a time in GunzipStream.
constexpr std::size_t kStreamPieceSize = 32768;

// The day number of 1970-01-01 in date-time days (since 1899-12-30).
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

[[noreturn]] void RaiseDecompression(int status) {
    Raise(kDecompressionErrorClass, ZlibStatusText(status));
}

[[noreturn]] void RaiseDataError() {
    RaiseDecompression(Z_DATA_ERROR);
}

std::uint32_t ReadLittle32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void AppendLittle32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The date-time of a member's MTIME; 0 means none.
double SecondsToDateTime(std::uint32_t seconds) {
    if (seconds == 0) return 0.0;
    return seconds / kSecondsPerDay + kUnixEpochDays;
}

// Checks the fixed part of a header: signature, method and reserved flags.
void CheckFixedHeader(const std::uint8_t* header) {
    if (header[0] != kId1 || header[1] != kId2 || header[2] != kMethodDeflate ||
        (header[3] & kFlagsReserved) != 0)
        RaiseDataError();
}

// CRC-32 over any number of bytes (crc32_z takes a size_t count).
std::uint32_t Crc32Update(std::uint32_t crc, const void* bytes, std::size_t count) {
    return static_cast<std::uint32_t>(
        crc32_z(crc, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(count)));
}

// Owns an inflate state; ends it on every way out.
class Inflater {
  public:
    Inflater() {
        const int status = inflateInit2(&stream_, kWindowBits);
        if (status != Z_OK) RaiseDecompression(status);
    }
    ~Inflater() { inflateEnd(&stream_); }
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
};

// Owns a deflate state; ends it on every way out.
class Deflater {
  public:
    Deflater() {
        const int status = deflateInit2(&stream_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kWindowBits,
                                        kMemoryLevel, Z_DEFAULT_STRATEGY);
        if (status != Z_OK) Raise(kCompressionErrorClass, ZlibStatusText(status));
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    z_stream& Stream() { return stream_; }

  private:
    z_stream stream_{};
};

// Hands zlib at most UINT_MAX of the [remaining] input bytes at [next].
void FeedInput(z_stream& stream, const std::uint8_t*& next, std::size_t& remaining) {
    const std::size_t piece = std::min<std::size_t>(remaining, UINT_MAX);
    stream.next_in = const_cast<Bytef*>(next);
    stream.avail_in = static_cast<uInt>(piece);
    next += piece;
    remaining -= piece;
}

// The raw deflate data of [size] bytes at [data].
std::string DeflateBytes(const std::uint8_t* data, std::size_t size) {
    Deflater deflater;
    z_stream& stream = deflater.Stream();
    std::string out;
    out.reserve(static_cast<std::size_t>(
        deflateBound(&stream, static_cast<uLong>(std::min<std::size_t>(size, ULONG_MAX)))));
    char piece[65536];
    std::size_t remaining = size;
    FeedInput(stream, data, remaining);
    for (;;) {
        if (stream.avail_in == 0 && remaining > 0) FeedInput(stream, data, remaining);
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        const int flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        const int status = deflate(&stream, flush);
        if (status < 0 && status != Z_BUF_ERROR)
            Raise(kCompressionErrorClass, ZlibStatusText(status));
        out.append(piece, sizeof piece - stream.avail_out);
        if (status == Z_STREAM_END) break;
    }
    return out;
}

// Inflates the raw deflate data of [size] bytes at [data]. Bytes after the end of the deflate
// stream are ignored; data that stops before it fails with the inflater's status. More than
// [limit] bytes of output fail with "Data error" as soon as they are produced (the caller knows
// no valid member can hold more). Room for all the output deflate data of that size can give
// (no more than [limit]) is taken at once, so the output is never copied to grow. A stop of the
// run ends the work within one piece.
std::string InflateBytes(const std::uint8_t* data, std::size_t size, std::size_t limit) {
    Inflater inflater;
    z_stream& stream = inflater.Stream();
    std::string out;
    out.reserve(size < limit / kDeflateMaxRatio ? size * kDeflateMaxRatio : limit);
    char piece[65536];
    std::size_t remaining = size;
    FeedInput(stream, data, remaining);
    for (;;) {
        ThrowIfStopRequested();
        if (stream.avail_in == 0 && remaining > 0) FeedInput(stream, data, remaining);
        stream.next_out = reinterpret_cast<Bytef*>(piece);
        stream.avail_out = sizeof piece;
        const int status = inflate(&stream, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
        if (out.size() + (sizeof piece - stream.avail_out) > limit) RaiseDataError();
        out.append(piece, sizeof piece - stream.avail_out);
        if (status == Z_STREAM_END) break;
        // A full output piece is no failure: there is more to come. Anything else that makes
        // no progress (the data stops early) or is an error ends here.
        if (status == Z_BUF_ERROR && stream.avail_out == 0) continue;
        if (status == Z_NEED_DICT || status < 0) RaiseDecompression(status);
    }
    return out;
}

// Reads a source stream through a buffer, so that header bytes and deflate data come from the
// same pieces; GiveBack moves the source back over what was read ahead but not used.
class SourceReader {
  public:
    explicit SourceReader(kolvane::Stream& source)
        : source_(source), buffer_(new std::uint8_t[kStreamPieceSize]) {}

    // Bytes read ahead and not yet used.
    std::size_t Buffered() const { return end_ - position_; }
    const std::uint8_t* Data() const { return buffer_.get() + position_; }
    void Consume(std::size_t count) { position_ += count; }

    // Reads the next piece when the buffer is used up; false at the end of the source.
    bool Fill() {
        if (position_ < end_) return true;
        const std::int64_t got = source_.Read(buffer_.get(), kStreamPieceSize);
        position_ = 0;
        end_ = got > 0 ? static_cast<std::size_t>(got) : 0;
        return end_ > 0;
    }

    // Copies up to [count] bytes to [out]; returns how many there were.
    std::size_t ReadBytes(std::uint8_t* out, std::size_t count) {
        std::size_t done = 0;
        while (done < count && Fill()) {
            const std::size_t piece = std::min(count - done, Buffered());
            std::memcpy(out + done, Data(), piece);
            Consume(piece);
            done += piece;
        }
        return done;
    }

    // Skips [count] bytes, seeking the source past what is not buffered.
    void Skip(std::size_t count) {
        const std::size_t piece = std::min(count, Buffered());
        Consume(piece);
        if (count > piece)
            source_.Seek(static_cast<std::int64_t>(count - piece),
                         kolvane::Stream::Origin::Current);
    }

    // Reads the bytes up to and including a zero byte or the end of the source.
    void SkipZeroTerminated() {
        while (Fill()) {
            const auto* zero = static_cast<const std::uint8_t*>(std::memchr(Data(), 0, Buffered()));
            if (zero != nullptr) {
                Consume(static_cast<std::size_t>(zero - Data()) + 1);
                return;
            }
            Consume(Buffered());
        }
    }

    // Moves the source back over the bytes read ahead and not used.
    void GiveBack() {
        if (Buffered() > 0) {
            source_.Seek(-static_cast<std::int64_t>(Buffered()), kolvane::Stream::Origin::Current);
            position_ = end_;
        }
    }

  private:
    kolvane::Stream& source_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

}  // namespace

const char* ZlibStatusText(int status) {
    switch (status) {
        case Z_NEED_DICT:
            return "Need dictionary";
        case Z_STREAM_END:
            return "Stream end";
        case Z_OK:
            return "OK";
        case Z_ERRNO:
            return "File error";
        case Z_STREAM_ERROR:
            return "Stream error";
        case Z_DATA_ERROR:
            return "Data error";
        case Z_MEM_ERROR:
            return "Insufficient memory";
        case Z_BUF_ERROR:
            return "Buffer error";
        case Z_VERSION_ERROR:
            return "Incompatible version";
        default:
            return "Unknown error";
    }
}

std::string GzipText(std::u16string_view text, std::string_view fileName, std::string_view comment,
                     double dateTime) {
    // A zero byte ends a stored name or comment, so only the part before one can be stored;
    // storing it whole would make the readers take the rest for deflate data.
    fileName = fileName.substr(0, fileName.find('\0'));
    comment = comment.substr(0, comment.find('\0'));

    // The content: the text's UTF-16 little-endian bytes.
    std::string content(text.size() * 2, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        content[2 * i] = static_cast<char>(text[i] & 0xFF);
        content[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());

    std::string member;
    std::uint8_t flags = 0;
    if (!fileName.empty()) flags |= kFlagName;
    if (!comment.empty()) flags |= kFlagComment;
    member.push_back(static_cast<char>(kId1));
    member.push_back(static_cast<char>(kId2));
    member.push_back(static_cast<char>(kMethodDeflate));
    member.push_back(static_cast<char>(flags));
    // MTIME holds the low 32 bits of the seconds since 1970.
    AppendLittle32(member,
                   dateTime != 0 ? static_cast<std::uint32_t>(DateTimeToUnixSeconds(dateTime)) : 0);
    member.push_back('\0');  // XFL
    member.push_back('\0');  // OS
    if (!fileName.empty()) {
        member.append(fileName);
        member.push_back('\0');
    }
    if (!comment.empty()) {
        member.append(comment);
        member.push_back('\0');
    }
    member.append(DeflateBytes(bytes, content.size()));
    AppendLittle32(member, Crc32Update(0, bytes, content.size()));
    AppendLittle32(member, static_cast<std::uint32_t>(content.size()));
    return member;
}

std::u16string GunzipText(std::string_view member, GzipHeader* header) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(member.data());
    const auto length = static_cast<std::int64_t>(member.size());
    if (length < static_cast<std::int64_t>(kHeaderSize)) RaiseDataError();
    CheckFixedHeader(s);
    const std::uint8_t flags = s[3];
    const double dateTime = SecondsToDateTime(ReadLittle32(s + 4));

    // Positions are 1-based: byte p is s[p - 1]; e is the last byte before the trailer.
    const std::int64_t e = length - static_cast<std::int64_t>(kTrailerSize);
    std::int64_t p = kHeaderSize + 1;
    auto at = [&](std::int64_t position) { return s[position - 1]; };

    if (flags & kFlagExtra) {
        if (p <= e - 1) {
            const std::int64_t extraLength = at(p) | at(p + 1) << 8;
            p += 2;
            p = p + extraLength <= e ? p + extraLength : e + 1;
        } else {
            p = e + 1;
        }
    }
    // The bytes from p up to the first zero byte at or before e; p moves past that zero.
    auto takeZeroTerminated = [&]() {
        std::string field;
        while (p <= e && at(p) != 0) field.push_back(static_cast<char>(at(p++)));
        if (p <= e) ++p;
        return field;
    };
    std::string fileName;
    std::string comment;
    if (flags & kFlagName) fileName = takeZeroTerminated();
    if (flags & kFlagComment) comment = takeZeroTerminated();
    if (flags & kFlagHeaderCrc) p = p <= e - 1 ? p + 2 : e + 1;
    if (p > e) RaiseDataError();

    // The content's size is ISIZE (its low 32 bits), plus an odd last byte that no code unit
    // uses: a member that unpacks to more fails the checks below anyway, so it fails as soon as
    // it gets there. Content of 4 GiB or more is not supported.
    const std::uint8_t* trailer = s + length - kTrailerSize;
    const std::size_t contentLimit = std::size_t{ReadLittle32(trailer + 4)} + 1;
    const std::string content =
        InflateBytes(s + p - 1, static_cast<std::size_t>(e - p + 1), contentLimit);
    // An odd last byte is no part of any code unit and is left out.
    const std::size_t units = content.size() / 2;
    const std::size_t usedBytes = units * 2;
    if (Crc32Update(0, content.data(), usedBytes) != ReadLittle32(trailer) ||
        static_cast<std::uint32_t>(usedBytes) != ReadLittle32(trailer + 4))
        RaiseDataError();

    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i)
        text[i] = static_cast<char16_t>(static_cast<std::uint8_t>(content[2 * i]) |
                                        static_cast<std::uint8_t>(content[2 * i + 1]) << 8);
    if (header != nullptr) {
        header->fileName = std::move(fileName);
        header->comment = std::move(comment);
        header->dateTime = dateTime;
    }
    return text;
}

// The CRC-32 is computed over each output piece as it is written rather than by reading the
// destination back: a destination opened for writing only, or one that cannot seek, could not be
// re-read, and a valid member would fail. A short write raises the stream's write error.
void GunzipStream(Stream& source, Stream& destination) {
    SourceReader reader(source);

    std::uint8_t header[kHeaderSize];
    if (reader.ReadBytes(header, kHeaderSize) < kHeaderSize) RaiseDataError();
    CheckFixedHeader(header);
    const std::uint8_t flags = header[3];
    if (flags & kFlagExtra) {
        std::uint8_t extraLength[2];
        if (reader.ReadBytes(extraLength, 2) < 2) RaiseDataError();
        reader.Skip(extraLength[0] | extraLength[1] << 8);
    }
    if (flags & kFlagName) reader.SkipZeroTerminated();
    if (flags & kFlagComment) reader.SkipZeroTerminated();
    if (flags & kFlagHeaderCrc) reader.Skip(2);
    if (!reader.Fill()) RaiseDataError();

    Inflater inflater;
    z_stream& stream = inflater.Stream();
    std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[kStreamPieceSize]);
    std::uint32_t crc = 0;
    std::uint64_t written = 0;
    bool sourceEnded = false;
    for (;;) {
        // A small member can unpack for a long time: a stop of the run ends it within a piece.
        ThrowIfStopRequested();
        if (!sourceEnded && reader.Buffered() == 0) sourceEnded = !reader.Fill();
        stream.next_in = const_cast<Bytef*>(reader.Data());
        stream.avail_in = static_cast<uInt>(reader.Buffered());
        stream.next_out = output.get();
        stream.avail_out = kStreamPieceSize;
        // Once the source has run out, finishing calls complete what was read.
        const int status = inflate(&stream, sourceEnded ? Z_FINISH : Z_NO_FLUSH);
        reader.Consume(reader.Buffered() - stream.avail_in);
        const std::size_t produced = kStreamPieceSize - stream.avail_out;
        if (produced > 0) {
            destination.WriteBuffer(output.get(), static_cast<std::int64_t>(produced));
            crc = Crc32Update(crc, output.get(), produced);
            written += produced;
        }
        if (status == Z_STREAM_END) break;
        if (status == Z_BUF_ERROR && (stream.avail_out == 0 || !sourceEnded)) continue;
        if (status == Z_NEED_DICT || status < 0) RaiseDecompression(status);
    }

    std::uint8_t trailer[kTrailerSize];
    const std::size_t trailerRead = reader.ReadBytes(trailer, kTrailerSize);
    // The source stands right after the trailer, or after the compressed data when the trailer
    // is short.
    reader.GiveBack();
    if (trailerRead < kTrailerSize) RaiseDataError();
    if (crc != ReadLittle32(trailer) ||
        static_cast<std::uint32_t>(written) != ReadLittle32(trailer + 4))
        RaiseDataError();
}

}  // namespace kolvane
