// Fuzz target: GunzipText on arbitrary bytes. Any input either unpacks or raises the container's
// decompression error; nothing else may escape, crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "util/error.h"
#include "util/gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view member(reinterpret_cast<const char*>(data), size);
    try {
        kolvane::GzipHeader header;
        const std::u16string text = kolvane::GunzipText(member, &header);
        // What unpacks packs again and unpacks to the same text and header fields.
        kolvane::GzipHeader again;
        if (kolvane::GunzipText(kolvane::GzipText(text, header.fileName, header.comment), &again) !=
                text ||
            again.fileName != header.fileName || again.comment != header.comment)
            std::abort();
    } catch (const kolvane::Error& error) {
        if (error.ClassName() != kolvane::kDecompressionErrorClass) std::abort();
    }
    return 0;
}
