// Fuzzes the lenient Base64 decoder: any input decodes without fault to at most three bytes per
// whole group, and encoding then decoding gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = kolvane::Base64DecodeText(input);
    if (decoded.size() > size / 4 * 3) std::abort();

    const std::u16string encoded = kolvane::Base64EncodeBytes(input);
    if (encoded.size() != (size + 2) / 3 * 4) std::abort();
    const std::string encodedBytes(encoded.begin(), encoded.end());
    if (kolvane::Base64DecodeText(encodedBytes) != input) std::abort();
    return 0;
}
