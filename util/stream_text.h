// Decoding a whole byte stream to text, by its byte-order mark or by a given encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "util/charset.h"
#include "util/stream.h"

namespace kolvane {

// Reads [stream] from its start and decodes it. Without [encoding], a UTF-8 (EF BB BF), UTF-16
// LE (FF FE) or UTF-16 BE (FE FF) byte-order mark selects the encoding and is skipped; without
// a mark the ANSI code page decodes everything. With [encoding], that code page decodes the
// bytes, skipping its own byte-order mark when they start with it.
std::u16string DecodeStreamText(Stream& stream, std::optional<CodePage> encoding = std::nullopt);

// The same over bytes already in memory.
std::u16string DecodeBytesText(std::string_view bytes,
                               std::optional<CodePage> encoding = std::nullopt);

}  // namespace kolvane
