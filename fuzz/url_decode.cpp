// Fuzzes the URL decoder: any input either decodes or raises exactly EConvertError "Invalid hex
// digit in URL", and decoding what the encoder made (both space forms) gives each byte back as
// the character with that code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "util/error.h"
#include "util/url_coding.h"

namespace {

std::string Narrow(const std::u16string& ascii) {
    std::string bytes;
    for (const char16_t c : ascii) {
        if (c > 0x7F) std::abort();  // the encoder writes ASCII only
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    try {
        const std::u16string decoded = kolvane::UrlDecodeBytes(input);
        if (decoded.size() > size) std::abort();
    } catch (const kolvane::Error& error) {
        if (error.ClassName() != "EConvertError" ||
            error.Message() != kolvane::kInvalidHexDigitInUrl)
            std::abort();
    }

    std::u16string latin1;
    for (const std::uint8_t byte : std::basic_string_view<std::uint8_t>(data, size))
        latin1.push_back(byte);
    for (const bool spaceAsPlus : {false, true}) {
        const std::string encoded = Narrow(kolvane::UrlEncodeBytes(input, spaceAsPlus));
        if (kolvane::UrlDecodeBytes(encoded) != latin1) std::abort();
    }
    return 0;
}
