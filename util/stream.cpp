// Stream helpers and the memory and file streams.
#include "util/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "util/error.h"
#include "util/stop_request.h"

namespace kolvane {

// Measured by seeking to the end and back, so the position is moved for a moment and then
// restored.
std::int64_t Stream::Size() {
    const std::int64_t position = Seek(0, Origin::Current);
    const std::int64_t size = Seek(0, Origin::End);
    Seek(position, Origin::Beginning);
    return size;
}

void Stream::ReadBuffer(void* buffer, std::int64_t count) {
    // A short read raises, but the bytes it did get are already consumed. A count of 0 never
    // reaches Read.
    if (count != 0 && Read(buffer, count) != count) Raise("EReadError", "Stream read error");
}

void Stream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) Raise("EWriteError", "Stream write error");
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
    // Zero or less means the whole source from its start; a positive count copies from the
    // source's current position.
    if (count <= 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const std::int64_t total = count;
    char buffer[65536];
    while (count > 0) {
        // 150000 bytes go as 65536, 65536 and 18928. A source that ends early raises EReadError
        // with the earlier pieces already written.
        const std::int64_t piece = std::min<std::int64_t>(count, sizeof buffer);
        source.ReadBuffer(buffer, piece);
        WriteBuffer(buffer, piece);
        count -= piece;
    }
    return total;
}

std::string Stream::ReadRest() {
    std::string bytes;
    char buffer[65536];
    for (;;) {
        // A run asked to stop leaves reading a large file between two chunks.
        ThrowIfStopRequested();
        // Reads on until nothing comes, without asking for the size, so a source that cannot seek
        // works too.
        const std::int64_t got = Read(buffer, sizeof buffer);
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    return bytes;
}

std::int64_t MemoryStream::Read(void* buffer, std::int64_t count) {
    const auto size = static_cast<std::int64_t>(data_.size());
    // Seek may leave the position beyond the end; reading there gives 0 bytes and keeps size -
    // position_ below from going negative.
    if (count <= 0 || position_ >= size) return 0;
    const std::int64_t got = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(got));
    position_ += got;
    return got;
}

std::int64_t MemoryStream::Write(const void* buffer, std::int64_t count) {
    // A position so far out that the write's end passes the largest 64-bit position writes
    // nothing.
    if (count <= 0 || count > std::numeric_limits<std::int64_t>::max() - position_) return 0;
    const auto end = static_cast<size_t>(position_ + count);
    // Grows only when the write passes the end, and zero-fills any gap: 3 bytes written at
    // position 10 of a 4-byte stream make it 13 long, with bytes 4 to 9 zero.
    if (end > data_.size()) data_.resize(end, '\0');
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ += count;
    return count;
}

std::int64_t MemoryStream::Seek(std::int64_t offset, Origin origin) {
    const std::int64_t base = origin == Origin::Beginning ? 0
                              : origin == Origin::Current ? position_
                                                          : static_cast<std::int64_t>(data_.size());
    // A sum past the 64-bit range stops at its end; a position before the start is the start.
    if (__builtin_add_overflow(base, offset, &position_))
        position_ = offset > 0 ? std::numeric_limits<std::int64_t>::max() : 0;
    // Offset -5 from position 3 gives -2, which becomes 0. There is no upper limit at the data's
    // end; the data grows only on a write.
    if (position_ < 0) position_ = 0;
    return position_;
}

void MemoryStream::SetSize(std::int64_t size) {
    data_.resize(static_cast<size_t>(std::max<std::int64_t>(size, 0)), '\0');
    // Shrinking pulls the position back to the new end; growing leaves it alone.
    position_ = std::min(position_, static_cast<std::int64_t>(data_.size()));
}

bool IsUsableFileName(std::string_view path) {
    // open takes a C string and would stop at the first NUL, reaching a file with a shorter name.
    return path.find('\0') == std::string_view::npos;
}

void RefuseNulInFileName(const std::string& path, bool create) {
    if (IsUsableFileName(path)) return;
    std::string shown;
    // Each NUL is shown as a visible \0, so the message holds the whole name.
    for (const char c : path) {
        if (c == '\0')
            shown += "\\0";
        else
            shown += c;
    }
    const std::string reason = "The file name contains a NUL character";
    if (create) Raise("EFCreateError", "Cannot create file \"" + shown + "\". " + reason);
    Raise("EFOpenError", "Cannot open file \"" + shown + "\". " + reason);
}

const char* const kNotRegularFileReason = "Not a regular file (a pipe, socket or device)";

CheckedOpen OpenFileChecked(const std::string& path, int flags, FileKinds kinds,
                            unsigned permissions) {
    CheckedOpen opened;
    // Without O_NONBLOCK, opening a pipe would wait for its other end before its kind could be
    // checked. An accepted file has the flag cleared again below.
    const int waiting = kinds == FileKinds::Any ? 0 : O_NONBLOCK;
    opened.fd = ::open(path.c_str(), flags | O_CLOEXEC | waiting, permissions);
    if (opened.fd < 0) {
        // A pipe with no reader refuses a non-blocking open for writing with ENXIO.
        const int error = errno;
        // errno was copied first because stat may overwrite it.
        struct stat info {};
        const bool pipe = error == ENXIO && ::stat(path.c_str(), &info) == 0 &&
                          (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
        opened.reason = pipe ? kNotRegularFileReason : std::strerror(error);
        return opened;
    }
    struct stat info {};
    std::string reason;
    // Checks the open descriptor, not the path, so the file judged is the one that was opened.
    // Directories are refused for every kind, since a read-only open of one succeeds.
    if (::fstat(opened.fd, &info) != 0)
        reason = std::strerror(errno);
    else if (S_ISDIR(info.st_mode))
        reason = std::strerror(EISDIR);
    else if (!S_ISREG(info.st_mode) && kinds != FileKinds::Any &&
             !(kinds == FileKinds::RegularOrCharacterDevice && S_ISCHR(info.st_mode)))
        reason = kNotRegularFileReason;
    else if (waiting != 0 && ::fcntl(opened.fd, F_SETFL, ::fcntl(opened.fd, F_GETFL) & ~O_NONBLOCK) != 0)
        reason = std::strerror(errno);
    // The caller gets either a descriptor with an empty reason, or -1 with the reason filled in.
    if (!reason.empty()) {
        ::close(opened.fd);
        opened.fd = -1;
        opened.reason = std::move(reason);
    }
    return opened;
}

FileStream::FileStream(const std::string& path, std::uint16_t mode, FileKinds kinds)
    : path_(path) {
    const bool create = (mode & 0xFF00) == kCreate;
    RefuseNulInFileName(path, create);
    int flags = 0;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // Any value other than the two write modes opens read-only.
        switch (mode & 0x3) {
            case kOpenWrite: flags |= O_WRONLY; break;
            case kOpenReadWrite: flags |= O_RDWR; break;
            default: flags |= O_RDONLY; break;
        }
    }
    CheckedOpen opened = OpenFileChecked(path, flags, kinds);
    fd_ = opened.fd;
    if (fd_ >= 0) {
        const std::uint16_t share = mode & 0x00F0;
        // Both of these share modes take an exclusive flock; the others take none. The lock is
        // advisory and holds back only those who also use flock. LOCK_NB makes a held lock fail at
        // once instead of waiting.
        const int lock = share == kShareExclusive || share == kShareDenyWrite ? LOCK_EX : 0;
        if (lock != 0 && ::flock(fd_, lock | LOCK_NB) != 0) {
            opened.reason = std::strerror(errno);
            ::close(fd_);
            // Closed by hand because the destructor does not run when a constructor throws; -1
            // leads to the shared error below.
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
        if (create)
            Raise("EFCreateError", "Cannot create file \"" + path + "\". " + opened.reason);
        Raise("EFOpenError", "Cannot open file \"" + path + "\". " + opened.reason);
    }
}

FileStream::~FileStream() {
    if (fd_ >= 0) ::close(fd_);
}

// Lets a caller learn whether close failed, which the destructor ignores. A stream already closed
// reports true.
bool FileStream::CloseDescriptor() {
    if (fd_ < 0) return true;
    const bool closed = ::close(fd_) == 0;
    // Cleared even when close fails, so the destructor cannot close a number that may since belong
    // to another file.
    fd_ = -1;
    return closed;
}

std::int64_t FileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    auto* out = static_cast<char*>(buffer);
    // read may return less than asked, as pipes do, so it is repeated until the count is met,
    // input ends or an error comes; a signal's interruption is retried.
    while (total < count) {
        const ssize_t got = ::read(fd_, out + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        total += got;
    }
    return total;
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t total = 0;
    const auto* in = static_cast<const char*>(buffer);
    while (total < count) {
        const ssize_t put = ::write(fd_, in + total, static_cast<size_t>(count - total));
        if (put < 0 && errno == EINTR) continue;
        // A failure shows only as a short count, which WriteBuffer turns into EWriteError.
        if (put <= 0) break;
        total += put;
    }
    return total;
}

std::int64_t FileStream::Seek(std::int64_t offset, Origin origin) {
    const int whence = origin == Origin::Beginning ? SEEK_SET
                       : origin == Origin::Current ? SEEK_CUR
                                                   : SEEK_END;
    const off_t position = ::lseek(fd_, offset, whence);
    // A refused seek, such as one before the start, leaves the position where it was and returns
    // it, whereas MemoryStream goes to 0. On a pipe the second call fails too and gives -1.
    return position < 0 ? ::lseek(fd_, 0, SEEK_CUR) : position;
}

void FileStream::SetSize(std::int64_t size) {
    // A negative size fails here and raises, while MemoryStream takes it as 0.
    if (::ftruncate(fd_, size) != 0) Raise("EWriteError", "Stream write error");
    // ftruncate does not move the file position; left beyond the new end, the next write would
    // leave a gap of zeros.
    if (Position() > size) Seek(size, Origin::Beginning);
}

}  // namespace kolvane
