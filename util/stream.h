// Byte streams: the abstract stream and its memory and file implementations.
//
// Streams carry bytes between the gzip container, text decoding and the script classes
// TStream, TMemoryStream and TFileStream. Positions and sizes are 64-bit. Reading past the end
// reads fewer bytes; the *Buffer forms raise when the full count cannot be moved.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kolvane {

class Stream {
public:
    enum class Origin { Beginning, Current, End };

    virtual ~Stream() = default;

    // Reads up to [count] bytes into [buffer]; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes [count] bytes from [buffer]; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, Origin origin) = 0;
    // Sets the size (truncating or extending with zero bytes).
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, Origin::Current); }
    void SetPosition(std::int64_t position) { Seek(position, Origin::Beginning); }
    std::int64_t Size();

    // Reads exactly [count] bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* buffer, std::int64_t count);
    // Writes exactly [count] bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies [count] bytes from [source]'s position; a count of 0 or less copies the whole
    // source from its start. Returns the number of bytes copied.
    std::int64_t CopyFrom(Stream& source, std::int64_t count);

    // The bytes from the current position to the end.
    std::string ReadRest();
};

// A stream over a growable byte buffer.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, Origin origin) override;
    void SetSize(std::int64_t size) override;

    const std::string& Bytes() const { return data_; }
    void Clear() {
        data_.clear();
        position_ = 0;
    }

private:
    std::string data_;
    std::int64_t position_ = 0;
};

// Whether [path] may be handed to the system as a file or folder name: a NUL character would
// end the name there and reach another file. Every host function that takes a name checks it
// with this before any call that touches the file system.
bool IsUsableFileName(std::string_view path);

// Raises EFCreateError "Cannot create file "%s". %s" ([create]) or EFOpenError "Cannot open
// file "%s". %s" when [path] is no usable file name (IsUsableFileName). The NUL shows as "\0"
// in the message.
void RefuseNulInFileName(const std::string& path, bool create);

// The kinds of file an open accepts besides regular files. A whole-file read takes regular files
// only: a pipe would wait for a writer and a device has no end. A stream or a whole-file write
// also takes a character device (written in place: "/dev/null" discards). Named pipes, sockets
// and block devices are not opened as files by a run: an open or a read on a pipe waits for the
// other side, beyond the reach of a stop. Any kind (opened as the system opens it, waiting for a
// pipe's writer) is for a file the user names outside a run: the script kolvane-run is given,
// which may be a pipe ("kolvane-run <(generate)").
enum class FileKinds { Regular, RegularOrCharacterDevice, Any };

// The reason given when a file is of a kind the open does not accept.
extern const char* const kNotRegularFileReason;

// A descriptor opened by OpenFileChecked, or the reason it was not (the system's, or
// kNotRegularFileReason).
struct CheckedOpen {
    int fd = -1;
    std::string reason;
};

// Opens [path] with [flags] (O_CLOEXEC is added) and [permissions] for a new file without ever
// waiting on a pipe: the open does not block, the file's kind is checked against [kinds] on the
// descriptor itself, and only then is the descriptor made blocking. A folder is refused with the
// system's "Is a directory".
CheckedOpen OpenFileChecked(const std::string& path, int flags, FileKinds kinds,
                            unsigned permissions = 0666);

// A stream over a file descriptor.

class FileStream : public Stream {
public:
    // The open modes scripts use: fmCreate, or an access mode ORed with a share mode.
    static constexpr std::uint16_t kCreate = 0xFF00;
    static constexpr std::uint16_t kOpenRead = 0x0000;
    static constexpr std::uint16_t kOpenWrite = 0x0001;
    static constexpr std::uint16_t kOpenReadWrite = 0x0002;
    static constexpr std::uint16_t kShareCompat = 0x0000;
    static constexpr std::uint16_t kShareExclusive = 0x0010;
    static constexpr std::uint16_t kShareDenyWrite = 0x0020;
    static constexpr std::uint16_t kShareDenyRead = 0x0030;
    static constexpr std::uint16_t kShareDenyNone = 0x0040;

    // Opens [path] (UTF-8) in [mode]. Raises EFCreateError "Cannot create file "%s". %s" or
    // EFOpenError "Cannot open file "%s". %s" with the system's reason. Share modes have no
    // mandatory-locking counterpart here: the exclusive and deny-write modes take an advisory
    // lock (flock) so that two Kolvane streams honour each other. [kinds] says which files
    // besides regular ones the stream opens (OpenFileChecked).
    FileStream(const std::string& path, std::uint16_t mode,
               FileKinds kinds = FileKinds::RegularOrCharacterDevice);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, Origin origin) override;
    void SetSize(std::int64_t size) override;

    const std::string& FileName() const { return path_; }

protected:
    // A descriptor already open, which the stream takes over (a type of its own, so that it
    // is never taken for an open mode).
    struct OpenDescriptor {
        int fd;
    };
    // Takes over [open], a descriptor on the file [path] (FileReplacement's temporary file).
    FileStream(std::string path, OpenDescriptor open) : path_(std::move(path)), fd_(open.fd) {}
    // Closes the descriptor; whether the close succeeded (a full disk may only show here).
    bool CloseDescriptor();
    int Descriptor() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace kolvane
