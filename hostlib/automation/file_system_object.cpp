// Scripting.FileSystemObject, File, Folder, their collections and TextStream.
#include "hostlib/automation/file_system_object.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <iterator>
#include <optional>
#include <system_error>

#include "util/charset.h"
#include "util/file_replacement.h"
#include "util/random.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {

namespace fs = std::filesystem;

namespace {

// Implements a script's file functions on top of std::filesystem and the program's own streams. A
// call by name enters one of the Invoke methods at the end, which passes it with that class's
// member table to Dispatch, and the table leads to a free function here. Paths from the script
// pass through PathOf, and errors leave through Fail with one of the texts below. File system
// functions hand out File, Folder and text stream objects, and folders hand out collections listed
// at the time of the call. A text stream must be opened before use, and written content is
// complete on disk after Close.
constexpr const char* kFileNotFound = "File not found";
constexpr const char* kPathNotFound = "Path not found";
constexpr const char* kFileExists = "File already exists";
constexpr const char* kPermissionDenied = "Permission denied";
constexpr const char* kBadFileMode = "Bad file mode";
constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kBadFileName = "Bad file name or number";
constexpr const char* kDeviceError = "Device I/O error";

// A script's path as a system path: "\" is read as "/".
fs::path PathOf(const Variant& value) {
    std::u16string text = value.ToText();
    // "a\b.txt" becomes "a/b.txt" here. Without this step the system would take the backslash as
    // an ordinary character of one file name.
    std::replace(text.begin(), text.end(), u'\\', u'/');
    return fs::path(TextToUtf8(text));
}

// A script's path that is about to reach the file system: a name holding a NUL character would
// reach another file (the system ends the name there), so it fails with "Bad file name or
// number" before anything is touched.
fs::path FilePathOf(const TAutomationObject& self, const Variant& value) {
    fs::path path = PathOf(value);
    if (!IsUsableFileName(path.native())) self.Fail(kBadFileName);
    return path;
}

// Separators are not turned back, so a script that gave "a\b" reads "a/b".
Variant PathText(const fs::path& path) {
    return Variant::FromUtf8(path.string());
}

// The date-time value (days since 1899-12-30, local time) of a file time.
Variant LocalDate(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    // The offset is added to the seconds because the date value has no time zone of its own.
    // Dividing by 86400 gives days since 1970-01-01, which is day 25569 counted from 1899-12-30.
    // Time 0 in a zone one hour ahead of UTC gives 3600 / 86400 + 25569, about 25569.0417, which
    // is 01:00 on that day.
    const double localSeconds = static_cast<double>(seconds) + static_cast<double>(local.tm_gmtoff);
    return Variant::FromDate(localSeconds / 86400.0 + 25569.0);
}

// Shortens the wrapping of a new object as a script value; the functions below return their
// objects through it.
Variant Object(DispatchObject* object) {
    return Variant::FromDispatch(object);
}

// The text of [bytes] as a text file holds it: a byte-order mark decides, else UTF-16 when
// [unicode], else the ANSI code page.
std::u16string DecodeFileText(const std::string& bytes, bool unicode) {
    // Joins byte pairs from [from] on. The bytes AC 20 give 0x20AC in little-endian order and
    // 0xAC20 in big-endian order. The casts to unsigned char matter: a negative char would spread
    // its sign bits over the other half. A single byte left at the end is dropped, since the loop
    // needs a full pair.
    auto utf16 = [&](std::size_t from, bool bigEndian) {
        std::u16string text;
        for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(bytes[i]);
            const auto b = static_cast<unsigned char>(bytes[i + 1]);
            text.push_back(static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
        }
        return text;
    };
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        return Utf8ToText(std::string_view(bytes).substr(3));
    }
    // The marks are tested before [unicode] is looked at, so a marked UTF-16 file opened as ANSI
    // is still decoded as UTF-16. Decoding starts at 2 to keep the mark out of the text.
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFF\xFE") == 0) return utf16(2, false);
    if (bytes.size() >= 2 && bytes.compare(0, 2, "\xFE\xFF") == 0) return utf16(2, true);
    return unicode ? utf16(0, false) : AnsiToText(bytes);
}

// --- FileSystemObject ---------------------------------------------------------------------

using Fso = TFileSystemObject;

// Uses PathOf and not FilePathOf, so an unusable name answers False where other functions raise an
// error. The usability test stands first, so such a name does not reach the system. A folder also
// answers False.
Variant FileExists(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = PathOf(args[0]);
    std::error_code error;
    return Variant::FromBoolean(IsUsableFileName(path.native()) && fs::is_regular_file(path, error));
}

// The counterpart of FileExists for directories, with the same quiet False for an unusable name.
Variant FolderExists(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = PathOf(args[0]);
    std::error_code error;
    return Variant::FromBoolean(IsUsableFileName(path.native()) && fs::is_directory(path, error));
}

Variant CreateFolder(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    std::error_code error;
    // Anything at this path counts, a file as well as a folder. The test is needed because
    // create_directory also returns false for a folder that is already there, which would
    // otherwise be reported as "Path not found".
    if (fs::exists(path, error)) self.Fail(kFileExists);
    // Makes the last folder of the path and none of its parents: for "a/b/c" with "a/b" missing
    // this fails.
    if (!fs::create_directory(path, error)) self.Fail(kPathNotFound);
    return Object(new TFileItem(path, true));
}

Variant DeleteFile(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    std::error_code error;
    // Keeps folders out: fs::remove would also delete an empty directory.
    if (!fs::is_regular_file(path, error)) self.Fail(kFileNotFound);
    if (!fs::remove(path, error)) self.Fail(kPermissionDenied);
    return Variant();
}

Variant DeleteFolder(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    std::error_code error;
    if (!fs::is_directory(path, error)) self.Fail(kPathNotFound);
    fs::remove_all(path, error);
    // The error code is what tells failure here, since remove_all returns a count and not a
    // success flag. Part of the folder may already be gone when this fails.
    if (error) self.Fail(kPermissionDenied);
    return Variant();
}

// CopyFile(source, destination, overwrite = true); a destination ending in "/" is a folder.
// The copy is written beside the destination and renamed over it, so a copy that fails
// half-way (a full disk) leaves a file it would replace as it was.
Variant CopyFile(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    const fs::path source = FilePathOf(self, args[0]);
    fs::path target = FilePathOf(self, args[1]);
    const bool overwrite = !HasArgument(args, 2) || args[2].ToBoolean();
    std::error_code error;
    if (!fs::is_regular_file(source, error)) self.Fail(kFileNotFound);
    // Copying "a/x.txt" to an existing folder "b" makes the target "b/x.txt". This has to come
    // before the test for an existing target, so that [overwrite] is judged against the file that
    // would be replaced and not against the folder.
    if (fs::is_directory(target, error)) target /= source.filename();
    // Noted before the copy, because after Commit the target exists in either case and the
    // permissions step below could not tell a new file from a replaced one.
    const bool replaces = fs::exists(target, error);
    if (!overwrite && replaces) self.Fail(kFileExists);
    // Both streams are optional so that they can be opened in one try block and used in the next.
    // That keeps the two errors apart: failing to open is "Permission denied", failing to copy or
    // commit is "Device I/O error".
    std::optional<FileStream> from;
    std::optional<FileReplacement> to;
    try {
        from.emplace(source.native(), FileStream::kOpenRead, FileKinds::Regular);
        to.emplace(target.native());
    } catch (const Error&) {
        self.Fail(kPermissionDenied);
    }
    try {
        to->CopyFrom(*from, 0);
        to->Commit();
    } catch (const Error&) {
        self.Fail(kDeviceError);
    }
    // A new file takes the source's permissions (a replaced one keeps its own).
    if (!replaces) fs::permissions(target, fs::status(source, error).permissions(), error);
    return Variant();
}

// MoveFile and MoveFolder: the destination must not exist.
Variant MovePath(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    const fs::path source = FilePathOf(self, args[0]);
    fs::path target = FilePathOf(self, args[1]);
    std::error_code error;
    if (!fs::exists(source, error)) self.Fail(kFileNotFound);
    if (fs::is_directory(target, error)) target /= source.filename();
    // Needed because a rename on POSIX systems silently replaces an existing file. It runs after
    // the folder name has been extended, so moving "a/x.txt" into the folder "b" fails when
    // "b/x.txt" is there.
    if (fs::exists(target, error)) self.Fail(kFileExists);
    // Renaming does not copy, so a move to another file system fails as well and is reported as
    // "Permission denied".
    fs::rename(source, target, error);
    if (error) self.Fail(kPermissionDenied);
    return Variant();
}

Variant GetFile(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) self.Fail(kFileNotFound);
    // The absolute path is stored so that the object still means the same file if the process's
    // current folder changes later.
    return Object(new TFileItem(fs::absolute(path, error), false));
}

// Like GetFile, but for a directory; the true passed on makes the item a folder, which is what
// enables Files and SubFolders and rules out OpenAsTextStream.
Variant GetFolder(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    std::error_code error;
    if (!fs::is_directory(path, error)) self.Fail(kPathNotFound);
    return Object(new TFileItem(fs::absolute(path, error), true));
}

// OpenTextFile(path, mode = reading, create = false, format = ANSI; -1 Unicode).
Variant OpenTextFile(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    const int mode = HasArgument(args, 1) ? args[1].ToInteger() : TTextStream::kForReading;
    const bool create = HasArgument(args, 2) && args[2].ToBoolean();
    // The value -1 alone selects Unicode; other format values mean ANSI.
    const bool unicode = HasArgument(args, 3) && args[3].ToInteger() == -1;
    auto* stream = new TTextStream();
    // The Variant is made before Open runs because Open can raise an error, and a bare pointer
    // would then have nothing left to free it.
    const Variant result = Object(stream);
    stream->Open(path, mode, create, unicode);
    return result;
}

// CreateTextFile(path, overwrite = true, unicode = false).
Variant CreateTextFile(Fso& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const fs::path path = FilePathOf(self, args[0]);
    const bool overwrite = !HasArgument(args, 1) || args[1].ToBoolean();
    std::error_code error;
    // Has to be tested here, since Open in writing mode accepts an existing file and replaces it.
    if (!overwrite && fs::exists(path, error)) self.Fail(kFileExists);
    auto* stream = new TTextStream();
    const Variant result = Object(stream);
    // The third argument is a Boolean here, unlike the format number of OpenTextFile. With
    // [create] true a missing file is made.
    stream->Open(path, TTextStream::kForWriting, true, HasArgument(args, 2) && args[2].ToBoolean());
    return result;
}

// Works on the text of the path alone, so the file need not exist. A path that ends in a
// separator, such as "a/b/", gives empty text.
Variant GetFileName(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    return PathText(PathOf(args[0]).filename());
}

// Removes the last extension and no more: "a/b.tar.gz" gives "b.tar".
Variant GetBaseName(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    return PathText(PathOf(args[0]).stem());
}

// The extension without its dot.
Variant GetExtensionName(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const std::string extension = PathOf(args[0]).extension().string();
    // The empty case is kept apart because substr(1) on an empty string throws. "b.tar.gz" gives
    // "gz", while ".profile" counts as a name without an extension and gives empty text.
    return Variant::FromUtf8(extension.empty() ? extension : extension.substr(1));
}

Variant GetParentFolderName(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    fs::path path = PathOf(args[0]);
    // For "a/b/" the first parent_path merely drops the trailing separator and gives "a/b"; the
    // second below then gives "a". Without this step the result would be the folder itself.
    if (!path.has_filename()) path = path.parent_path();
    return PathText(path.parent_path());
}

// The path operator puts in a separator where one is missing: "a" with "b" and "a/" with "b" both
// give "a/b".
Variant BuildPath(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    return PathText(PathOf(args[0]) / PathOf(args[1]));
}

Variant GetAbsolutePathName(Fso&, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    std::error_code error;
    // "." and ".." are resolved in the text without asking the disk, so the path need not exist
    // and symbolic links are not followed. In the folder "/w", the path "a\..\b" gives "/w/b".
    return PathText(fs::absolute(PathOf(args[0]), error).lexically_normal());
}

// A random name of the form radNNNNN.tmp.
Variant GetTempName(Fso&, DispatchCall, std::span<Variant>) {
    char name[16];
    // Five hexadecimal digits, padded with zeros: a random value of 0.5 gives 0x80000 and the name
    // "rad80000.tmp". That is 12 characters and the ending NUL, which fit in the buffer. No file
    // is made, and whether the name is already taken is not checked.
    std::snprintf(name, sizeof name, "rad%05X.tmp",
                  static_cast<unsigned>(RandomDouble() * 0x100000));
    return Variant::FromUtf8(name);
}

// Ties script names to functions; a new function needs a row here before Invoke can find it.
// MoveFile and MoveFolder share one function, which accepts either kind of path.
constexpr TAutomationObject::Member<Fso> kFsoMembers[] = {
    {u"FileExists", FileExists},
    {u"FolderExists", FolderExists},
    {u"CreateFolder", CreateFolder},
    {u"DeleteFile", DeleteFile},
    {u"DeleteFolder", DeleteFolder},
    {u"CopyFile", CopyFile},
    {u"MoveFile", MovePath},
    {u"MoveFolder", MovePath},
    {u"GetFile", GetFile},
    {u"GetFolder", GetFolder},
    {u"OpenTextFile", OpenTextFile},
    {u"CreateTextFile", CreateTextFile},
    {u"GetFileName", GetFileName},
    {u"GetBaseName", GetBaseName},
    {u"GetExtensionName", GetExtensionName},
    {u"GetParentFolderName", GetParentFolderName},
    {u"BuildPath", BuildPath},
    {u"GetAbsolutePathName", GetAbsolutePathName},
    {u"GetTempName", GetTempName},
};

// --- File and Folder ----------------------------------------------------------------------

using Item = TFileItem;

// Reads the name, or renames the item when the script assigns to the property. The new value is
// cut to its last part, so assigning "x\y.txt" to the item "a/b.txt" gives "a/y.txt". An existing
// target is refused first, since rename could replace it.
Variant ItemName(Item& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return PathText(self.path_.filename());
    // Renaming keeps the item in its folder.
    fs::path target = self.path_.parent_path() / FilePathOf(self, PutValue(args)).filename();
    std::error_code error;
    if (fs::exists(target, error)) self.Fail(kFileExists);
    fs::rename(self.path_, target, error);
    if (error) self.Fail(kPermissionDenied);
    // Updated after the rename has succeeded, so a failed one leaves the item pointing at its old
    // path and later calls reach the file under its new name.
    self.path_ = target;
    return Variant();
}

Variant ItemPath(Item& self, DispatchCall, std::span<Variant>) {
    return PathText(self.path_);
}

// A file's size in bytes; a folder's, the sum of what it holds.
Variant ItemSize(Item& self, DispatchCall, std::span<Variant>) {
    std::error_code error;
    std::uintmax_t size = 0;
    if (self.folder_) {
        // A folder that cannot be opened sets the error at once and the loop does not run, so its
        // size is 0; a missing file raises an error instead.
        for (auto it = fs::recursive_directory_iterator(self.path_, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            if (it->is_regular_file(error)) size += it->file_size(error);
        }
    } else {
        size = fs::file_size(self.path_, error);
        if (error) self.Fail(kFileNotFound);
    }
    // A 32-bit integer holds up to 2147483647 bytes; from 2147483648 on the size becomes a
    // floating-point number instead of wrapping to a negative one.
    if (size <= 0x7FFFFFFF) return Variant::FromInteger(static_cast<std::int32_t>(size));
    return Variant::FromDouble(static_cast<double>(size));
}

// Asks the system anew at each call, so changes to the file after the object was made are seen.
Variant ItemModified(Item& self, DispatchCall, std::span<Variant>) {
    struct stat status {};
    if (stat(self.path_.c_str(), &status) != 0) self.Fail(kFileNotFound);
    return LocalDate(status.st_mtime);
}

Variant ItemParentFolder(Item& self, DispatchCall, std::span<Variant>) {
    return Object(new TFileItem(self.path_.parent_path(), true));
}

// Serves files and folders alike, a folder with its contents. remove_all does not treat a missing
// path as an error, so a second Delete succeeds.
Variant ItemDelete(Item& self, DispatchCall, std::span<Variant>) {
    std::error_code error;
    fs::remove_all(self.path_, error);
    if (error) self.Fail(kPermissionDenied);
    return Variant();
}

// The entries of a folder, files or sub-folders, in name order.
Variant ItemList(Item& self, bool folders) {
    // On a file the call is answered as an unknown name, as if File objects had no such member.
    if (!self.folder_) throw AutomationError(kDispatchUnknownName, "", "");
    std::vector<fs::path> paths;
    std::error_code error;
    for (auto it = fs::directory_iterator(self.path_, error);
         !error && it != fs::directory_iterator(); it.increment(error)) {
        if (folders ? it->is_directory(error) : it->is_regular_file(error)) {
            paths.push_back(it->path());
        }
    }
    // A directory is read in no particular order; sorting gives positions in Item a meaning. The
    // comparison goes by character codes, so "B.txt" comes before "a.txt".
    std::sort(paths.begin(), paths.end());
    return Object(new TFileCollection(std::move(paths), folders));
}

Variant ItemFiles(Item& self, DispatchCall, std::span<Variant>) {
    return ItemList(self, false);
}

Variant ItemSubFolders(Item& self, DispatchCall, std::span<Variant>) {
    return ItemList(self, true);
}

// OpenAsTextStream(mode = reading, format = ANSI; -1 Unicode), files only.
Variant ItemOpenAsTextStream(Item& self, DispatchCall, std::span<Variant> args) {
    // The mirror of the test in ItemList: on a folder this member is answered as an unknown name.
    if (self.folder_) throw AutomationError(kDispatchUnknownName, "", "");
    auto* stream = new TTextStream();
    const Variant result = Object(stream);
    // [create] is false, so a file deleted since the item was made gives "File not found" in each
    // mode.
    stream->Open(self.path_, HasArgument(args, 0) ? args[0].ToInteger() : TTextStream::kForReading,
                 false, HasArgument(args, 1) && args[1].ToInteger() == -1);
    return result;
}

// One table serves files and folders; members that suit one kind alone test folder_ themselves.
constexpr TAutomationObject::Member<Item> kItemMembers[] = {
    {u"Name", ItemName},
    {u"Path", ItemPath},
    {u"Size", ItemSize},
    {u"DateLastModified", ItemModified},
    {u"ParentFolder", ItemParentFolder},
    {u"Delete", ItemDelete},
    {u"Files", ItemFiles},
    {u"SubFolders", ItemSubFolders},
    {u"OpenAsTextStream", ItemOpenAsTextStream},
};

// --- Collections --------------------------------------------------------------------------

using Collection = TFileCollection;

Variant CollectionCount(Collection& self, DispatchCall, std::span<Variant>) {
    return Variant::FromInteger(static_cast<std::int32_t>(self.paths_.size()));
}

// A number picks by position from 0, anything else is taken as a name. With 3 paths the positions
// 0 to 2 are valid. Names must match exactly, case included. The new item takes the collection's
// folders_ flag, which fits because ItemList gathered entries of that one kind. The list is not
// refreshed, so an item may name a file that has since been deleted.
Variant CollectionItem(Collection& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    if (args[0].IsNumber()) {
        const std::int32_t index = args[0].ToInteger();
        if (index < 0 || static_cast<std::size_t>(index) >= self.paths_.size()) {
            self.Fail("Subscript out of range");
        }
        return Object(new TFileItem(self.paths_[static_cast<std::size_t>(index)], self.folders_));
    }
    const std::string name = TextToUtf8(args[0].ToText());
    for (const fs::path& path : self.paths_) {
        if (path.filename() == name) return Object(new TFileItem(path, self.folders_));
    }
    self.Fail(self.folders_ ? kPathNotFound : kFileNotFound);
}

constexpr TAutomationObject::Member<Collection> kCollectionMembers[] = {
    {u"Count", CollectionCount},
    {u"Item", CollectionItem},
};

// --- TextStream ---------------------------------------------------------------------------

using TextStream = TTextStream;

// Looks at the mode alone. After Close a reading stream still passes, but its text is empty, so
// ReadLine, ReadAll and Read report the end of the file.
void RequireReading(TextStream& self) {
    if (self.mode_ != TTextStream::kForReading) self.Fail(kBadFileMode);
}

void RequireWriting(TextStream& self) {
    // file_ is null once Close has run, so writing to a closed stream fails here before WriteText
    // would use the pointer.
    if (self.mode_ == TTextStream::kForReading || self.file_ == nullptr) self.Fail(kBadFileMode);
}

// The end of the line that starts at [from]: the position of its CR or LF, or the text's end.
std::size_t LineEnd(const std::u16string& text, std::size_t from) {
    const std::size_t end = text.find_first_of(u"\r\n", from);
    return end == std::u16string::npos ? text.size() : end;
}

// Past the line break at [at] (CR LF, CR or LF).
std::size_t SkipBreak(const std::u16string& text, std::size_t at) {
    // The two tests run in this order so that CR LF counts as one break: in "a\r\nb" position 1
    // moves to 2 and then to 3. A lone CR or LF moves one place, and at the end of the text
    // nothing moves.
    if (at < text.size() && text[at] == u'\r') ++at;
    if (at < text.size() && text[at] == u'\n') ++at;
    return at;
}

// With the text "ab\r\ncd" the first call finds the end at 2, returns "ab" and moves to 4; the
// second returns "cd". An empty line returns empty text but still moves past its break. A break at
// the very end of the file does not yield a further empty line.
Variant ReadLine(TextStream& self, DispatchCall, std::span<Variant>) {
    RequireReading(self);
    if (self.position_ >= self.text_.size()) self.Fail(kPastEnd);
    const std::size_t end = LineEnd(self.text_, self.position_);
    Variant line = Variant::FromText(self.text_.substr(self.position_, end - self.position_));
    self.position_ = SkipBreak(self.text_, end);
    ++self.line_;
    return line;
}

// Reads the line and drops it, so the line count and the end-of-file error are those of ReadLine.
Variant SkipLine(TextStream& self, DispatchCall call, std::span<Variant> args) {
    ReadLine(self, call, args);
    return Variant();
}

Variant ReadAll(TextStream& self, DispatchCall, std::span<Variant>) {
    RequireReading(self);
    if (self.position_ >= self.text_.size()) self.Fail(kPastEnd);
    Variant rest = Variant::FromText(self.text_.substr(self.position_));
    self.position_ = self.text_.size();
    return rest;
}

// Read(n): the next n characters (fewer at the end).
Variant Read(TextStream& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    RequireReading(self);
    if (self.position_ >= self.text_.size()) self.Fail(kPastEnd);
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // unsigned number. A count of 0 returns empty text.
    const std::size_t count = static_cast<std::size_t>(std::max(0, args[0].ToInteger()));
    Variant part = Variant::FromText(self.text_.substr(self.position_, count));
    // substr stops at the end of the text by itself, but the position has to be limited here:
    // Read(10) with 3 characters left moves by 3. Characters are UTF-16 units, so one outside the
    // basic plane counts as two.
    self.position_ = std::min(self.text_.size(), self.position_ + count);
    return part;
}

// Moves as Read does, but at the end of the text it does nothing instead of raising an error.
Variant Skip(TextStream& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    RequireReading(self);
    const std::size_t count = static_cast<std::size_t>(std::max(0, args[0].ToInteger()));
    self.position_ = std::min(self.text_.size(), self.position_ + count);
    return Variant();
}

Variant AtEndOfStream(TextStream& self, DispatchCall, std::span<Variant>) {
    RequireReading(self);
    return Variant::FromBoolean(self.position_ >= self.text_.size());
}

Variant AtEndOfLine(TextStream& self, DispatchCall, std::span<Variant>) {
    RequireReading(self);
    // The end test has to come first, as it keeps the indexing that follows within the text.
    return Variant::FromBoolean(self.position_ >= self.text_.size() ||
                                self.text_[self.position_] == u'\r' ||
                                self.text_[self.position_] == u'\n');
}

Variant Line(TextStream& self, DispatchCall, std::span<Variant>) {
    return Variant::FromInteger(self.line_);
}

Variant Write(TextStream& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    RequireWriting(self);
    self.WriteText(args[0].ToText());
    return Variant();
}

Variant WriteLine(TextStream& self, DispatchCall, std::span<Variant> args) {
    RequireWriting(self);
    // The argument may be left out, which writes an empty line. The break is CR LF whatever the
    // system's own convention.
    self.WriteText((args.empty() ? std::u16string() : args[0].ToText()) + u"\r\n");
    ++self.line_;
    return Variant();
}

Variant WriteBlankLines(TextStream& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    RequireWriting(self);
    // A count of zero or less writes nothing.
    for (std::int32_t i = 0; i < args[0].ToInteger(); ++i) self.WriteText(u"\r\n");
    return Variant();
}

Variant CloseStream(TextStream& self, DispatchCall, std::span<Variant>) {
    self.Close();
    return Variant();
}

constexpr TAutomationObject::Member<TextStream> kStreamMembers[] = {
    {u"ReadLine", ReadLine},
    {u"ReadAll", ReadAll},
    {u"Read", Read},
    {u"SkipLine", SkipLine},
    {u"Skip", Skip},
    {u"AtEndOfStream", AtEndOfStream},
    {u"AtEndOfLine", AtEndOfLine},
    {u"Line", Line},
    {u"Write", Write},
    {u"WriteLine", WriteLine},
    {u"WriteBlankLines", WriteBlankLines},
    {u"Close", CloseStream},
};

}  // namespace

// This and the three Invoke methods below differ in their type and member table alone; the work is
// in the functions the tables name.
Variant TFileSystemObject::Invoke(std::u16string_view name, DispatchCall call,
                                  std::span<Variant> args) {
    return Dispatch<Fso>(*this, kFsoMembers, name, call, args);
}

Variant TFileItem::Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) {
    return Dispatch<Item>(*this, kItemMembers, name, call, args);
}

Variant TFileCollection::Invoke(std::u16string_view name, DispatchCall call,
                                std::span<Variant> args) {
    return Dispatch<Collection>(*this, kCollectionMembers, name, call, args);
}

Variant TTextStream::Invoke(std::u16string_view name, DispatchCall call,
                            std::span<Variant> args) {
    return Dispatch<TextStream>(*this, kStreamMembers, name, call, args);
}

// A stream dropped by the script is still finished here, including putting a replaced file in
// place. The catch is needed because Close can raise an error, and an exception that leaves a
// destructor ends the process.
TTextStream::~TTextStream() {
    try {
        Close();
    } catch (const std::exception&) {
        // A stream freed without Close whose content could not be written: the old file stays.
    }
}

void TTextStream::Open(const fs::path& path, int mode, bool create, bool unicode) {
    std::error_code error;
    const bool exists = fs::is_regular_file(path, error);
    if (mode != kForReading && mode != kForWriting && mode != kForAppending) {
        Fail("Invalid procedure call or argument");
    }
    mode_ = mode;
    unicode_ = unicode;
    // Reading needs an existing file whatever [create] says; writing and appending need one when
    // [create] is false.
    if (!exists && (mode == kForReading || !create)) Fail(kFileNotFound);
    try {
        if (mode == kForReading) {
            FileStream in(path.native(), FileStream::kOpenRead, FileKinds::Regular);
            // The whole text is loaded and the file closes on return, so file_ stays null while
            // reading and later changes to the file are not seen.
            text_ = DecodeFileText(in.ReadRest(), unicode);
            return;
        }
        // Appending to a missing file with [create] set skips this branch and is handled like
        // writing a new one, including the byte-order mark.
        if (mode == kForAppending && exists) {
            // Appending continues in the encoding the file already has.
            file_ = std::make_unique<FileStream>(path.native(), FileStream::kOpenReadWrite,
                                                 FileKinds::Regular);
            char mark[2] = {};
            // Replaces the encoding the caller asked for. The file counts as UTF-16 when it starts
            // with exactly FF FE; an empty or one-byte file is continued as ANSI.
            unicode_ = file_->Read(mark, 2) == 2 && mark[0] == '\xFF' && mark[1] == '\xFE';
            // The read above left the position just after the first bytes, and writing from there
            // would overwrite the file's content.
            file_->Seek(0, FileStream::Origin::End);
            return;
        }
        file_ = std::make_unique<FileReplacement>(path.native());
    } catch (const RunStopped&) {
        // Has its own handler ahead of the one for Error, so that a request to stop the run is
        // passed on and not reported to the script as "Permission denied".
        throw;
    } catch (const Error&) {
        Fail(kPermissionDenied);
    }
    // Queued before any text, so the mark is the first thing in the file, even if nothing else is
    // written. Appending to an existing file has returned by now and gets no second mark.
    if (unicode_) pending_ = "\xFF\xFE";
}

void TTextStream::WriteText(std::u16string_view text) {
    if (unicode_) {
        for (char16_t unit : text) {
            // Low byte first, which is what the mark FF FE announces: 0x20AC becomes AC 20.
            pending_.push_back(static_cast<char>(unit & 0xFF));
            pending_.push_back(static_cast<char>(unit >> 8));
        }
    } else {
        pending_ += TextToAnsi(text);
    }
    // Written in pieces of 64 KiB, so that a stream of many short lines makes few system calls.
    if (pending_.size() >= 65536) {
        try {
            file_->WriteBuffer(pending_.data(), static_cast<std::int64_t>(pending_.size()));
        } catch (const Error&) {
            Fail(kDeviceError);
        }
        // Emptied once the bytes are handed over, so that Close does not write them a second time.
        pending_.clear();
    }
}

void TTextStream::Close() {
    text_.clear();
    position_ = 0;
    if (file_ == nullptr) return;
    // The file and the pending bytes are moved out of the object before anything can fail. If the
    // write below raises an error, the stream already counts as closed, and the Close in the
    // destructor returns early instead of trying again.
    const std::unique_ptr<FileStream> file = std::move(file_);
    const std::string bytes = std::move(pending_);
    // A string that has been moved from holds unspecified content, so it is emptied explicitly.
    pending_.clear();
    try {
        // Goes before Commit, so the last bytes are part of the new content. If it fails, Commit
        // is not reached and a file to be replaced keeps its old content.
        file->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // A stream that writes the whole file puts its new content in place only now.
        if (auto* replacement = dynamic_cast<FileReplacement*>(file.get())) replacement->Commit();
    } catch (const Error&) {
        Fail(kDeviceError);
    }
}

// The object has no fields of its own, so separate instances behave alike.
DispatchObject* MakeFileSystemObject() {
    return new TFileSystemObject();
}

}  // namespace kolvane
