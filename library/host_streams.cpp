// TStream, TFileStream and TMemoryStream.
#include "library/host_streams.h"

#include <algorithm>

#include "engine/messages.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"

namespace kolvane {

Stream& TStream::Data() {
    RaiseAbstractError();
}

std::string TStream::Read(std::int64_t count) {
    Stream& data = Data();
    if (count <= 0) return std::string();
    // Never reserve more than the stream can still give: a huge count on a small stream must
    // not allocate the count.
    const std::int64_t available = std::max<std::int64_t>(0, data.Size() - data.Position());
    std::string bytes(static_cast<std::size_t>(std::min(count, available)), '\0');
    const std::int64_t got = bytes.empty() ? 0 : data.Read(bytes.data(), bytes.size());
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

std::int64_t TStream::Write(std::string_view bytes, std::int64_t count) {
    Stream& data = Data();
    const std::int64_t length =
        std::clamp<std::int64_t>(count, 0, static_cast<std::int64_t>(bytes.size()));
    // A memory stream positioned far beyond its end grows to the position; memory running out
    // there becomes "Out of memory" where every C++ library failure is mapped (PlatformErrorOf).
    return data.Write(bytes.data(), length);
}

std::int64_t TStream::Seek(std::int64_t offset, int origin) {
    const Stream::Origin from = origin == 1   ? Stream::Origin::Current
                                : origin == 2 ? Stream::Origin::End
                                              : Stream::Origin::Beginning;
    return Data().Seek(offset, from);
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    return Data().CopyFrom(source.Data(), count);
}

Stream& TFileStream::Data() {
    if (!file_) RaiseAbstractError();
    return *file_;
}

void TFileStream::OpenFile(std::u16string_view fileName, std::uint16_t mode) {
    file_ = std::make_unique<FileStream>(TextToUtf8(fileName), mode);
}

void TMemoryStream::LoadFromStream(Stream& source) {
    const std::int64_t position = memory_.Position();
    source.SetPosition(0);
    std::string bytes = source.ReadRest();
    memory_ = MemoryStream(std::move(bytes));
    memory_.SetPosition(std::min<std::int64_t>(position, memory_.Size()));
}

void TMemoryStream::SaveToStream(Stream& target) {
    // A copy: the target may be this very stream, whose buffer the write can move.
    const std::string bytes = memory_.Bytes();
    target.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TMemoryStream::LoadFromFile(std::u16string_view fileName) {
    FileStream file(TextToUtf8(fileName), FileStream::kOpenRead | FileStream::kShareDenyWrite,
                    FileKinds::Regular);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(std::u16string_view fileName) {
    ReplaceFileContent(TextToUtf8(fileName), memory_.Bytes());
}

}  // namespace kolvane
