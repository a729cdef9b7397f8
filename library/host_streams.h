// TStream, TFileStream and TMemoryStream: the byte streams scripts create, over the streams of
// util/stream.h. Positions, sizes, seek offsets and copy counts are 64-bit.
//
// A TStream made directly has no bytes behind it: every operation raises "Abstract Error".
// TFileStream opens its file when its constructor runs (OpenFile); the share modes map to
// advisory locks as util/stream.h describes (exclusive and deny-write take an flock that other
// Kolvane streams honour; deny-none and the compatibility mode take none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/platform_object.h"
#include "util/stream.h"

namespace kolvane {

class TStream : public TObject {
  public:
    std::string ClassName() const override { return "TStream"; }

    // The bytes behind the script object; raises "Abstract Error" for a plain TStream.
    virtual Stream& Data();

    // Reads up to [count] bytes at the position; the bytes read.
    std::string Read(std::int64_t count);
    // Writes the first [count] bytes of [bytes] (never more than it holds); how many were
    // written.
    std::int64_t Write(std::string_view bytes, std::int64_t count);
    // Moves the position by [offset] from [origin] (0 start, 1 current, 2 end); the new
    // position.
    std::int64_t Seek(std::int64_t offset, int origin);
    // Copies [count] bytes from [source]'s position (0: the whole source from its start);
    // raises "Stream read error" when the source holds fewer.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
    std::int64_t Position() { return Data().Position(); }
    void SetPosition(std::int64_t position) { Data().SetPosition(position); }
    std::int64_t Size() { return Data().Size(); }
};

class TFileStream : public TStream {
  public:
    std::string ClassName() const override { return "TFileStream"; }
    Stream& Data() override;

    // Opens [fileName] in [mode] (fmCreate, or an access mode ORed with a share mode); raises
    // EFCreateError / EFOpenError with the system's reason.
    void OpenFile(std::u16string_view fileName, std::uint16_t mode);

  private:
    std::unique_ptr<FileStream> file_;
};

class TMemoryStream : public TStream {
  public:
    std::string ClassName() const override { return "TMemoryStream"; }
    Stream& Data() override { return memory_; }

    // Empties the stream.
    void Clear() { memory_.Clear(); }
    // Replaces the content with the whole of [source] (read from its start); the position
    // stays, within the new size.
    void LoadFromStream(Stream& source);
    // Writes the whole content to [target] at its position.
    void SaveToStream(Stream& target);
    // The same over the file [fileName].
    void LoadFromFile(std::u16string_view fileName);
    void SaveToFile(std::u16string_view fileName);

  private:
    MemoryStream memory_;
};

}  // namespace kolvane
