// Fuzz target: GunzipStream from a memory stream holding arbitrary bytes. Any input either
// unpacks, leaving the source within its bytes, or raises the decompression error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/error.h"
#include "util/gzip.h"
#include "util/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kolvane::MemoryStream source(std::string(reinterpret_cast<const char*>(data), size));
    kolvane::MemoryStream destination;
    try {
        kolvane::GunzipStream(source, destination);
        // A member that unpacked ends at or before the end of the input, and the destination
        // stands after what was written.
        if (source.Position() > static_cast<std::int64_t>(size) ||
            destination.Position() != destination.Size())
            std::abort();
    } catch (const kolvane::Error& error) {
        if (error.ClassName() != kolvane::kDecompressionErrorClass) std::abort();
    }
    return 0;
}
