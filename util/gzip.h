// The gzip container (RFC 1952) around zlib's raw deflate data.
//
// Used by the gzencode and gzdecode script functions, which pack the UTF-16 little-endian bytes
// of a text into one member, and by the downloader to unpack gzip-encoded bodies as a stream.
// Failures raise EZCompressionError / EZDecompressionError with zlib's status text.
#pragma once

#include <string>
#include <string_view>

#include "util/stream.h"

namespace kolvane {

// The error classes of the gzip routines.
inline constexpr const char* kCompressionErrorClass = "EZCompressionError";
inline constexpr const char* kDecompressionErrorClass = "EZDecompressionError";

// The message for a zlib status code: "Need dictionary" (2) ... "Incompatible version" (-6).
// The container checks use -3, "Data error".
const char* ZlibStatusText(int status);

// The header fields of a gzip member that the readers report.
struct GzipHeader {
    std::string fileName;  // narrow bytes, empty when the member names no file
    std::string comment;   // narrow bytes, empty when there is none
    double dateTime = 0;   // days since 1899-12-30; 0 when MTIME is 0
};

// One gzip member holding [text]'s UTF-16 little-endian bytes. [fileName] and [comment] are
// stored when not empty; [dateTime] (days since 1899-12-30) becomes MTIME when not 0.
std::string GzipText(std::u16string_view text, std::string_view fileName = {},
                     std::string_view comment = {}, double dateTime = 0);

// The text held by the gzip member [member], its content read as UTF-16 little-endian. When
// [header] is given it receives the member's file name, comment and date-time; it is left
// untouched on failure. Content past the size the trailer states fails at once ("Data error");
// content of 4 GiB or more is not supported. A stop of the run raises RunStopped.
std::u16string GunzipText(std::string_view member, GzipHeader* header = nullptr);

// Unpacks the gzip member that starts at [source]'s position into [destination], writing the
// output as it is produced. Leaves [source] right after the member's trailer and [destination]
// after the written bytes. A stop of the run raises RunStopped.
void GunzipStream(Stream& source, Stream& destination);

}  // namespace kolvane
