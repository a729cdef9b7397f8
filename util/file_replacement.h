// The one way a whole file is written: into a temporary file beside it, flushed to the disk and
// then renamed over it, so that a write that fails half-way (a full disk, a size limit, a crash)
// leaves the old file exactly as it was.
//
// The new file keeps the old one's permissions (and, where the system allows, its owner). A path
// that is a symbolic link replaces the file the link leads to; the link stays. A target that
// exists but is no regular file has no content to keep: a character device ("/dev/null") is
// written in place; a pipe, socket or block device is refused, as a write to a pipe would wait
// for a reader beyond the reach of a stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "util/stream.h"

namespace kolvane {

// A file stream on a temporary file beside the target that puts the new content in place on
// Commit. Destroyed without a successful Commit, it removes its temporary file and the target
// is untouched.
class FileReplacement : public FileStream {
  public:
    // Prepares to replace [path] (UTF-8). Raises EFCreateError "Cannot create file "%s". %s"
    // when the file could not be replaced at all (a folder that is missing or not writable, a
    // read-only target, a name holding a NUL character, a pipe).
    explicit FileReplacement(const std::string& path);
    ~FileReplacement() override;

    // Renames the new content over the target, first flushing it to the disk unless
    // [flushToDisk] is false (a download of hundreds of megabytes: the rename still keeps the
    // old file through any failure of this program; only a power loss can catch the new
    // content unwritten). A failure raises EWriteError "Stream write error" (the flush or the
    // close) or EFCreateError (the rename); the target is then unchanged.
    void Commit(bool flushToDisk = true);

  private:
    // Where the new content goes: the file with the target's links followed, the temporary
    // file (empty when a device or pipe is written in place), and the descriptor open on it.
    struct Destination {
        std::string target;
        std::string temporary;
        int fd = -1;
    };
    static Destination Prepare(const std::string& path);
    FileReplacement(const std::string& path, Destination destination);
    void Discard();

    std::string target_;
    std::string temporary_;
};

// Replaces the whole file [path] (UTF-8) with [bytes] through a FileReplacement; raises as it
// does.
void ReplaceFileContent(const std::string& path, std::string_view bytes);

}  // namespace kolvane
