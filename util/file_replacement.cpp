// Whole-file writes through a temporary file renamed over the target.
#include "util/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "util/error.h"

namespace kolvane {

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& path, const std::string& reason) {
    Raise("EFCreateError", "Cannot create file \"" + path + "\". " + reason);
}

[[noreturn]] void RaiseCannotCreate(const std::string& path, int error) {
    RaiseCannotCreate(path, std::string(std::strerror(error)));
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// [path] with its symbolic links followed to the file they lead to, which need not exist yet
// (a dangling link creates its target). Returns an errno value on failure, else 0.
int FollowLinks(std::string path, std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            target = path;
            return 0;
        }
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) == sizeof buffer) return ENAMETOOLONG;
        std::string next(buffer, static_cast<std::size_t>(length));
        path = next.starts_with('/') ? next : FolderOf(path) + "/" + next;
    }
    return ELOOP;
}

// A name for the temporary file beside [target] that no other writer picks: the process and a
// per-process counter make it unique, O_EXCL guards against leftovers.
std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter.fetch_add(1) + attempt) + ".tmp";
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path) : FileReplacement(path, Prepare(path)) {}

FileReplacement::FileReplacement(const std::string& path, Destination destination)
    : FileStream(path, OpenDescriptor{destination.fd}),
      target_(std::move(destination.target)),
      temporary_(std::move(destination.temporary)) {}

FileReplacement::Destination FileReplacement::Prepare(const std::string& path) {
    RefuseNulInFileName(path, true);
    Destination destination;
    if (const int error = FollowLinks(path, destination.target); error != 0)
        RaiseCannotCreate(path, error);
    const std::string& target = destination.target;

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) RaiseCannotCreate(path, EISDIR);
    // A file the user may not write stays refused, as opening it for writing would be.
    if (exists && ::access(target.c_str(), W_OK) != 0) RaiseCannotCreate(path, errno);
    if (exists && !S_ISREG(existing.st_mode)) {
        // A character device is written in place; a pipe, socket or block device is refused
        // (checked again on the descriptor, in case the name changed meanwhile).
        CheckedOpen opened = OpenFileChecked(target, O_WRONLY | O_TRUNC,
                                             FileKinds::RegularOrCharacterDevice);
        if (opened.fd < 0) RaiseCannotCreate(path, opened.reason);
        destination.fd = opened.fd;
        return destination;
    }

    for (unsigned attempt = 0; destination.fd < 0; ++attempt) {
        destination.temporary = TemporaryNameFor(target, attempt);
        destination.fd =
            ::open(destination.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (destination.fd < 0 && (errno != EEXIST || attempt == 100))
            RaiseCannotCreate(path, errno);
    }
    if (exists) {
        // The owner can only be kept by a privileged process; the permissions always are.
        if (::fchown(destination.fd, existing.st_uid, existing.st_gid) != 0) errno = 0;
        if (::fchmod(destination.fd, existing.st_mode & 07777) != 0) {
            const int error = errno;
            ::close(destination.fd);
            ::unlink(destination.temporary.c_str());
            RaiseCannotCreate(path, error);
        }
    }
    return destination;
}

FileReplacement::~FileReplacement() {
    Discard();
}

void FileReplacement::Discard() {
    CloseDescriptor();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void FileReplacement::Commit(bool flushToDisk) {
    if (Descriptor() < 0) Raise("EWriteError", "Stream write error");
    // A full disk may only show at the flush or the close; either leaves the target as it was.
    const bool flushed =
        !flushToDisk || ::fsync(Descriptor()) == 0 || errno == EINVAL;  // a pipe or a device
    const bool closed = CloseDescriptor();
    if (!flushed || !closed) {
        Discard();
        Raise("EWriteError", "Stream write error");
    }
    if (temporary_.empty()) return;
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        const int error = errno;
        Discard();
        RaiseCannotCreate(FileName(), error);
    }
    temporary_.clear();
    if (!flushToDisk) return;
    // The rename itself reaches the disk with the folder's flush.
    const int folder = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void ReplaceFileContent(const std::string& path, std::string_view bytes) {
    FileReplacement file(path);
    file.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    file.Commit();
}

}  // namespace kolvane
