// The "Scripting.FileSystemObject" automation class and the objects it hands out: files,
// folders, their collections and text streams.
//
// Paths are handed to the system as they are (a relative path is relative to the process's
// current folder), with "\" read as "/". Text files are read and written in the ANSI code page,
// or in UTF-16 little-endian with its byte-order mark when the Unicode format is asked for; a
// file read with a byte-order mark is decoded as the mark says.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hostlib/automation/automation_object.h"
#include "util/file_replacement.h"

namespace kolvane {

class TFileSystemObject final : public TAutomationObject {
  public:
    TFileSystemObject() : TAutomationObject("Scripting.FileSystemObject") {}
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;
};

// A File or Folder object: one path and what can be done with it.
class TFileItem final : public TAutomationObject {
  public:
    TFileItem(std::filesystem::path path, bool folder)
        : TAutomationObject("Scripting.FileSystemObject"),
          path_(std::move(path)),
          folder_(folder) {}
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    std::filesystem::path path_;
    bool folder_;
};

// The Files or SubFolders of a folder, listed when asked for: Count and Item (by name, or by
// position from 0).
class TFileCollection final : public TAutomationObject {
  public:
    explicit TFileCollection(std::vector<std::filesystem::path> paths, bool folders)
        : TAutomationObject("Scripting.FileSystemObject"),
          paths_(std::move(paths)),
          folders_(folders) {}
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    std::vector<std::filesystem::path> paths_;
    bool folders_;
};

// A text stream: the whole text of a file read at opening, or a file written line by line. A
// file opened for writing is replaced as a whole when the stream is closed (its new content
// goes into a file beside it until then), so a write that fails half-way leaves the old file;
// appending adds to the file in place.
class TTextStream final : public TAutomationObject {
  public:
    // I/O modes.
    static constexpr int kForReading = 1;
    static constexpr int kForWriting = 2;
    static constexpr int kForAppending = 8;

    TTextStream() : TAutomationObject("Scripting.TextStream") {}
    ~TTextStream() override;
    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    // Opens [path] in [mode]; [unicode] selects UTF-16 for a new or replaced file; [create]
    // allows a missing file to be made. Raises the class's errors.
    void Open(const std::filesystem::path& path, int mode, bool create, bool unicode);
    // Writes [text] in the stream's encoding.
    void WriteText(std::u16string_view text);
    // Writes what is pending and, for a replaced file, puts the new content in place; raises
    // the class's error when that fails. A second Close does nothing.
    void Close();

    int mode_ = kForReading;
    bool unicode_ = false;
    std::unique_ptr<FileStream> file_;  // writing and appending
    std::string pending_;               // bytes not yet written to file_
    std::u16string text_;               // reading: the whole text
    std::size_t position_ = 0;          // reading: the next character
    std::int32_t line_ = 1;
};

DispatchObject* MakeFileSystemObject();

}  // namespace kolvane
