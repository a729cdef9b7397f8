// TAdodbStream: the "ADODB.Stream" automation class, a block of bytes in memory with a
// position, read and written as binary (narrow values hold the bytes) or as text in a charset.
//
// Text goes in and out through the charset: "Unicode" (UTF-16 little-endian, the default) and
// "utf-8" put their byte-order mark at the start of the stream and skip it on reading; other
// charsets (gbk, big5, iso-8859-1, ...) have none.
#pragma once

#include <string>

#include "hostlib/automation/automation_object.h"

namespace kolvane {

class TAdodbStream final : public TAutomationObject {
  public:
    static constexpr std::int32_t kTypeBinary = 1;
    static constexpr std::int32_t kTypeText = 2;

    TAdodbStream() : TAutomationObject("ADODB.Stream") {}
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    void RequireOpen() const;
    // Writes [bytes] at the position, overwriting and extending.
    void WriteBytes(std::string_view bytes);
    // The byte-order mark of the charset ("" when it has none).
    std::string Mark() const;
    // [text] in the charset.
    std::string Encode(std::u16string_view text) const;
    // [bytes] in the charset.
    std::u16string Decode(std::string_view bytes) const;

    bool open_ = false;
    std::int32_t type_ = kTypeText;
    std::u16string charset_ = u"Unicode";
    std::int32_t lineSeparator_ = -1;  // -1 CR LF, 13 CR, 10 LF
    std::string bytes_;
    std::size_t position_ = 0;
};

DispatchObject* MakeAdodbStream();

}  // namespace kolvane
