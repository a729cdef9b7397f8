// The global functions on files and folders: listing folders, sizes, times and existence of
// files, deleting and renaming them, the parts of a file name, and reading and writing whole
// text files.
//
// Paths go to the system as the script gives them (a relative path is relative to the current
// folder), except WriteFile's, which resolves against the program folder. A name holding a NUL
// character reaches no system call: each function answers it with its failure result (ReadFile
// raises, as for a file it cannot open).
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>

#include "engine/messages.h"
#include "hostlib/global/global_handlers.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/script_file.h"
#include "util/stream.h"
#include "util/stream_text.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

// The first parameter as a file name for the system (UTF-8).
std::string PathParameter(TfsMethodHelper& caller, int index) {
    return TextToUtf8(caller.ParamValues(index).ToText());
}

// A name holding a NUL is neither: the system would test the name cut short there.
bool IsFolder(const std::string& path) {
    struct stat status {};
    return IsUsableFileName(path) && ::stat(path.c_str(), &status) == 0 &&
           S_ISDIR(status.st_mode);
}

// An existing file: anything that is there and is not a folder.
bool IsFile(const std::string& path) {
    struct stat status {};
    return IsUsableFileName(path) && ::stat(path.c_str(), &status) == 0 &&
           !S_ISDIR(status.st_mode);
}

// Whether [name] matches the wildcard [pattern] ("*" any run, "?" one character). "*.*" keeps
// its old meaning of every name, dotted or not. "\" is an ordinary character in names here.
bool MatchesWildcard(const std::string& pattern, const char* name) {
    if (pattern == "*" || pattern == "*.*") return true;
    return ::fnmatch(pattern.c_str(), name, FNM_NOESCAPE) == 0;
}

// Hidden entries: on this system, names that start with ".", which also covers "." and "..".
bool IsHidden(const char* name) {
    return name[0] == '.';
}

// The names in the folder [folder] (ending in "/") that match [pattern], are not hidden and
// are folders ([folders] true) or files, in listing order, joined by "||".
std::u16string ListFolder(const std::string& folder, const std::string& pattern, bool folders) {
    std::u16string names;
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return names;
    bool first = true;
    while (const dirent* entry = ::readdir(directory)) {
        if (IsHidden(entry->d_name) || !MatchesWildcard(pattern, entry->d_name)) continue;
        const std::string path = folder + entry->d_name;
        if (folders ? !IsFolder(path) : !IsFile(path)) continue;
        if (!first) names += u"||";
        names += Utf8ToText(entry->d_name);
        first = false;
    }
    ::closedir(directory);
    return names;
}

// GetDirs and GetFiles: empty text unless [sourcePath] is an existing folder.
Variant ListNames(TfsMethodHelper& caller, const std::string& pattern, bool folders) {
    std::string folder = PathParameter(caller, 0);
    if (!IsFolder(folder)) return Variant::FromText(u"");
    if (folder.back() != '/') folder += '/';
    return Variant::FromText(ListFolder(folder, pattern, folders));
}

// The path of the first directory entry that [path] matches, wildcards allowed in its last
// part (hidden entries included), with its status; nothing when none matches.
std::optional<std::string> FirstMatchingEntry(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    // Fast path: a name without wildcards is the entry itself.
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat status {};
        if (name.empty() || ::stat(path.c_str(), &status) != 0) return std::nullopt;
        return path;
    }
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view entryName = entry->d_name;
        if (entryName == "." || entryName == "..") continue;
        if (::fnmatch(name.c_str(), entry->d_name, FNM_NOESCAPE) == 0) {
            found = folder + entry->d_name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

// Seconds since the epoch of [time] read as UTC, moved by the time-zone offset in force now,
// cut to the even second, as a file time becomes a FAT date and time; nothing outside the
// years the FAT form holds (1980 to 2107).
std::optional<std::int64_t> LocalFatSeconds(std::int64_t seconds) {
    const std::time_t now = std::time(nullptr);
    std::tm localNow{};
    ::localtime_r(&now, &localNow);
    std::int64_t local = seconds + localNow.tm_gmtoff;
    local -= ((local % 2) + 2) % 2;
    const std::time_t asUtc = static_cast<std::time_t>(local);
    std::tm broken{};
    if (::gmtime_r(&asUtc, &broken) == nullptr) return std::nullopt;
    const int year = broken.tm_year + 1900;
    if (year < 1980 || year > 2107) return std::nullopt;
    return local;
}

}  // namespace

Variant GlobalGetDirs(void*, std::int32_t, TfsMethodHelper& caller) {
    return ListNames(caller, "*", true);
}

Variant GlobalGetFiles(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string pattern = TextToUtf8(caller.ParamValues(1).ToText());
    return ListNames(caller, pattern, false);
}

// The size of the first entry matching the full path, cut to 32 bits; 0 for a folder, -1 when
// nothing matches.
Variant GlobalGetFileSize(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = PathParameter(caller, 0);
    if (!IsUsableFileName(path)) return Variant::FromInteger(-1);
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return Variant::FromInteger(-1);
    const std::optional<std::string> entry = FirstMatchingEntry(full.string());
    struct stat status {};
    if (!entry || ::stat(entry->c_str(), &status) != 0) return Variant::FromInteger(-1);
    if (S_ISDIR(status.st_mode)) return Variant::FromInteger(0);
    return Variant::FromInteger(static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(status.st_size))));
}

Variant GlobalFileExists(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = PathParameter(caller, 0);
    return Variant::FromBoolean(IsFile(path));
}

// Deletes a file (not a folder).
Variant GlobalDeleteFile(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = PathParameter(caller, 0);
    return Variant::FromBoolean(IsUsableFileName(path) && ::unlink(path.c_str()) == 0);
}

// Moves a file or folder to a name that must not exist yet. The system refuses an existing
// target atomically where the file system can; a file moved to another file system is copied
// and the original removed.
Variant GlobalRenameFile(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string oldPath = PathParameter(caller, 0);
    const std::string newPath = PathParameter(caller, 1);
    if (!IsUsableFileName(oldPath) || !IsUsableFileName(newPath))
        return Variant::FromBoolean(false);
    if (::renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0)
        return Variant::FromBoolean(true);
    int failure = errno;
    if (failure != EINVAL && failure != ENOSYS && failure != EXDEV)
        return Variant::FromBoolean(false);
    struct stat status {};
    if (::lstat(newPath.c_str(), &status) == 0) return Variant::FromBoolean(false);
    if (failure != EXDEV) {
        // A file system that cannot refuse an existing target itself: checked just above.
        if (::rename(oldPath.c_str(), newPath.c_str()) == 0) return Variant::FromBoolean(true);
        failure = errno;
        if (failure != EXDEV) return Variant::FromBoolean(false);
    }
    // Another file system: a file is copied and the original removed.
    if (::lstat(oldPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return Variant::FromBoolean(false);
    std::error_code error;
    if (!std::filesystem::copy_file(oldPath, newPath, error) || error)
        return Variant::FromBoolean(false);
    if (::unlink(oldPath.c_str()) != 0) {
        ::unlink(newPath.c_str());
        return Variant::FromBoolean(false);
    }
    return Variant::FromBoolean(true);
}

// The creation (0), last-write (1) or last-access (2) time of the first entry matching the
// path, as local seconds since 1970 at the FAT form's 2-second resolution; 0 when nothing
// matches or the time cannot be given. Creation is the birth time where the file system
// records one, else the last write.
Variant GlobalGetFileTime(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = PathParameter(caller, 0);
    if (!IsUsableFileName(path)) return Variant::FromInteger(0);
    const std::optional<std::string> entry = FirstMatchingEntry(path);
    const std::int32_t timeType = caller.ParamValues(1).ToInteger();
    struct statx status {};
    const unsigned mask = STATX_MTIME | STATX_ATIME | STATX_BTIME;
    if (!entry || ::statx(AT_FDCWD, entry->c_str(), 0, mask, &status) != 0)
        return Variant::FromInteger(0);
    std::int64_t seconds = 0;
    switch (timeType) {
        case 0:
            seconds = (status.stx_mask & STATX_BTIME) != 0 ? status.stx_btime.tv_sec
                                                           : status.stx_mtime.tv_sec;
            break;
        case 1:
            seconds = status.stx_mtime.tv_sec;
            break;
        case 2:
            seconds = status.stx_atime.tv_sec;
            break;
        default:
            return Variant::FromInteger(0);
    }
    const std::optional<std::int64_t> local = LocalFatSeconds(seconds);
    if (!local) return Variant::FromInteger(0);
    // The local date-time as whole seconds since 1970: what DateTimeToUnixSeconds gives for
    // it, computed without the round trip through a fractional day count.
    return Variant::FromInteger(static_cast<std::int32_t>(static_cast<std::uint32_t>(*local)));
}

namespace {

// The path with "\" read as "/", and where its name starts (after the last "/").
struct SplitPath {
    std::u16string path;
    std::size_t nameStart;
};

SplitPath SplitPathParameter(TfsMethodHelper& caller) {
    SplitPath split{caller.ParamValues(0).ToText(), 0};
    for (char16_t& c : split.path)
        if (c == u'\\') c = u'/';
    const std::size_t slash = split.path.rfind(u'/');
    split.nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    return split;
}

}  // namespace

Variant GlobalGetFileDir(void*, std::int32_t, TfsMethodHelper& caller) {
    const SplitPath split = SplitPathParameter(caller);
    return Variant::FromText(split.path.substr(0, split.nameStart));
}

Variant GlobalGetFileExt(void*, std::int32_t, TfsMethodHelper& caller) {
    const SplitPath split = SplitPathParameter(caller);
    const std::size_t dot = split.path.rfind(u'.');
    if (dot == std::u16string::npos || dot < split.nameStart) return Variant::FromText(u"");
    return Variant::FromText(split.path.substr(dot));
}

Variant GlobalGetFileName(void*, std::int32_t, TfsMethodHelper& caller) {
    const SplitPath split = SplitPathParameter(caller);
    return Variant::FromText(split.path.substr(split.nameStart));
}

// Text goes out in the ANSI code page, narrow values byte for byte; false on any failure of
// the write, and a replaced file stays whole when the write fails.
Variant GlobalWriteFile(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string path = caller.ParamValues(0).ToText();
    const std::string body = caller.ParamValues(1).ToNarrowBytes();
    const int mode = caller.ParamValues(2).ToBoolean() ? 2 : 0;
    return Variant::FromBoolean(WriteTextFile(mode, path, body));
}

// The file's text by its byte-order mark (the ANSI code page without one), up to a NUL, with
// CR LF after every line, as a narrow string in the ANSI code page; empty text when there is no
// such file. A file the system will not open raises, and so does one that is no regular file
// (a pipe would wait for a writer).
Variant GlobalReadFile(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = PathParameter(caller, 0);
    RefuseNulInFileName(path, false);
    if (!IsFile(path)) return Variant::FromText(u"");
    FileStream stream(path, FileStream::kOpenRead | FileStream::kShareDenyWrite, FileKinds::Regular);
    const std::int64_t size = stream.Size();
    // A String's length is an Integer: a file that could not be held whole is refused rather
    // than cut short.
    constexpr std::int64_t kMaxLength = std::numeric_limits<std::int32_t>::max();
    if (size > kMaxLength) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    std::u16string text = DecodeBytesText(bytes);
    bytes = std::string();
    const std::size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos) text.resize(nul);
    std::string narrow = TextToAnsi(JoinLinesCrLf(text));
    if (static_cast<std::uint64_t>(narrow.size()) > static_cast<std::uint64_t>(kMaxLength))
        Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
    return Variant::FromNarrow(std::move(narrow));
}

}  // namespace kolvane
