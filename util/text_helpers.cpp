// Small stateless text routines: list lookup, splitting, replacement (exact or ignoring case),
// Unix time, the text-file writer and the program folder.
#include "util/text_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"
#include "util/icu_library.h"

namespace kolvane {

namespace {

char16_t AsciiUpper(char16_t c) {
    return c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c;
}

// Text upper-cased one code point at a time, remembering where each code point came from, so
// that a match in the upper-cased text can be mapped back to the original even where
// upper-casing changes the length ("ß" becomes "SS").
struct UpperCasedText {
    std::u16string upper;
    // For each unit of [upper]: the index in the original text of the code point it came from.
    std::vector<std::size_t> origin;
    // For each unit of [upper]: whether it is the first unit of its code point's upper case.
    std::vector<bool> startsGroup;

    // Whether a match may begin or end before upper unit [index].
    bool IsBoundary(std::size_t index) const { return index == upper.size() || startsGroup[index]; }
    // The original position that upper position [index] (a boundary) stands for.
    std::size_t OriginalPosition(std::size_t index, std::size_t originalLength) const {
        return index == upper.size() ? originalLength : origin[index];
    }
};

// Upper-cases [s] with the root locale's full case mapping. The root locale is used rather than
// the process's so that "i" and "I" match in every environment.
UpperCasedText UpperCase(std::u16string_view s) {
    UpperCasedText result;
    result.upper.reserve(s.size());
    result.origin.reserve(s.size());
    result.startsGroup.reserve(s.size());
    const auto length = static_cast<int32_t>(s.size());
    int32_t index = 0;
    while (index < length) {
        const int32_t start = index;
        UChar32 codePoint;
        U16_NEXT(s.data(), index, length, codePoint);
        // Fast path: ASCII maps to one unit.
        if (codePoint < 0x80) {
            result.upper.push_back(AsciiUpper(static_cast<char16_t>(codePoint)));
            result.origin.push_back(static_cast<std::size_t>(start));
            result.startsGroup.push_back(true);
            continue;
        }
        UChar mapped[16];
        UErrorCode status = U_ZERO_ERROR;
        int32_t mappedLength =
            Icu().u_strToUpper(mapped, 16, s.data() + start, index - start, "root", &status);
        if (U_FAILURE(status) || mappedLength > 16) {
            // Cannot happen for a single code point; keep it unchanged rather than guess.
            mappedLength = index - start;
            for (int32_t k = 0; k < mappedLength; ++k) mapped[k] = s[start + k];
        }
        for (int32_t k = 0; k < mappedLength; ++k) {
            result.upper.push_back(mapped[k]);
            result.origin.push_back(static_cast<std::size_t>(start));
            result.startsGroup.push_back(k == 0);
        }
    }
    return result;
}

std::mutex& ProgramFolderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::u16string>& ProgramFolderSlot() {
    static std::optional<std::u16string> folder;
    return folder;
}

std::u16string WithoutTrailingSlash(std::u16string folder) {
    while (folder.size() > 1 && folder.back() == u'/') folder.pop_back();
    if (folder == u"/") folder.clear();
    return folder;
}

// KOLVANE_HOME when set, else the folder of /proc/self/exe, else the current folder.
std::u16string FindProgramFolder() {
    const char* home = std::getenv("KOLVANE_HOME");
    if (home != nullptr && *home != '\0') return WithoutTrailingSlash(Utf8ToText(home));
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) executable = std::filesystem::current_path(error) / "x";
    return WithoutTrailingSlash(Utf8ToText(executable.parent_path().string()));
}

// Writes all of [data] to [descriptor], retrying short and interrupted writes.
bool WriteAll(int descriptor, std::string_view data) {
    while (!data.empty()) {
        ssize_t written = ::write(descriptor, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

int TextIndexOf(std::u16string_view value, const std::vector<std::u16string>& list) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::u16string& entry = list[i];
        if (entry.size() != value.size()) continue;
        bool equal = true;
        for (std::size_t k = 0; k < value.size() && equal; ++k)
            equal = AsciiUpper(entry[k]) == AsciiUpper(value[k]);
        if (equal) return static_cast<int>(i);
    }
    return -1;
}

std::u16string ReplaceTextAll(std::u16string_view s, std::u16string_view oldText,
                              std::u16string_view newText) {
    return ReplaceText(s, oldText, newText, true, true);
}

std::u16string ReplaceText(std::u16string_view s, std::u16string_view oldText,
                           std::u16string_view newText, bool ignoreCase, bool all) {
    if (oldText.empty() || s.empty()) return std::u16string(s);
    if (!ignoreCase) {
        std::u16string result;
        std::size_t copiedUpTo = 0;
        for (std::size_t found = s.find(oldText); found != std::u16string_view::npos;
             found = s.find(oldText, copiedUpTo)) {
            result.append(s.substr(copiedUpTo, found - copiedUpTo));
            result.append(newText);
            copiedUpTo = found + oldText.size();
            if (!all) break;
        }
        result.append(s.substr(copiedUpTo));
        return result;
    }
    const UpperCasedText subject = UpperCase(s);
    const std::u16string pattern = UpperCase(oldText).upper;
    const std::u16string_view upper = subject.upper;

    std::u16string result;
    std::size_t copiedUpTo = 0;  // original position up to which s is already in result
    std::size_t searchFrom = 0;  // upper position where the next search starts
    while (searchFrom <= upper.size()) {
        std::size_t found = upper.find(pattern, searchFrom);
        if (found == std::u16string_view::npos) break;
        const std::size_t end = found + pattern.size();
        // A match must cover whole code points of the original, or it cannot be replaced.
        if (!subject.IsBoundary(found) || !subject.IsBoundary(end)) {
            searchFrom = found + 1;
            continue;
        }
        const std::size_t originalStart = subject.OriginalPosition(found, s.size());
        const std::size_t originalEnd = subject.OriginalPosition(end, s.size());
        result.append(s.substr(copiedUpTo, originalStart - copiedUpTo));
        result.append(newText);
        copiedUpTo = originalEnd;
        searchFrom = end;
        if (!all) break;
    }
    result.append(s.substr(copiedUpTo));
    return result;
}

std::u16string TrimText(std::u16string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] <= u' ') ++first;
    while (last > first && text[last - 1] <= u' ') --last;
    return std::u16string(text.substr(first, last - first));
}

std::vector<std::u16string> SplitToArray(std::u16string_view s, std::u16string_view separator) {
    std::vector<std::u16string> pieces;
    if (separator.empty()) {
        pieces.emplace_back(s);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t found = s.find(separator); found != std::u16string_view::npos;
         found = s.find(separator, start)) {
        pieces.emplace_back(s.substr(start, found - start));
        start = found + separator.size();
    }
    pieces.emplace_back(s.substr(start));
    return pieces;
}

std::int64_t DateTimeToUnixSeconds(double dateTime) {
    // nearbyint rounds in the default mode: to nearest, ties to even.
    const double seconds = std::nearbyint((dateTime - 25569.0) * 86400.0);
    // A value outside the 64-bit range (or not a number) cannot be converted; clamp it instead
    // of converting with undefined behaviour.
    if (std::isnan(seconds)) return 0;
    if (seconds >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

bool WriteTextFile(int mode, std::u16string_view path, std::string_view data) {
    std::u16string fullPath(path);
    if (fullPath.empty() || fullPath.front() != u'/') fullPath = ProgramFolder() + u"/" + fullPath;
    // Scripts written for Windows separate folders with "\": read it as "/", and collapse
    // doubled separators. The file is opened at this same path, so that it lands in the folder
    // that was created for it.
    for (char16_t& c : fullPath)
        if (c == u'\\') c = u'/';
    for (std::size_t doubled = fullPath.find(u"//"); doubled != std::u16string::npos;
         doubled = fullPath.find(u"//", doubled))
        fullPath.erase(doubled, 1);

    const std::string fileName = TextToUtf8(fullPath);
    // A NUL would end the name early and write another file.
    if (!IsUsableFileName(fileName)) return false;
    const std::string folder = fileName.substr(0, fileName.rfind('/') + 1);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) return false;
    }

    if (mode != 2) {
        try {
            ReplaceFileContent(fileName, data);
            return true;
        } catch (const Error&) {
            return false;
        }
    }
    // Appending adds to the file in place (creating it when it is missing); a pipe is refused
    // rather than waited on.
    const int descriptor = OpenFileChecked(fileName, O_WRONLY | O_APPEND | O_CREAT,
                                           FileKinds::RegularOrCharacterDevice)
                               .fd;
    if (descriptor < 0) return false;
    const bool written = WriteAll(descriptor, data);
    const bool closed = ::close(descriptor) == 0;
    return written && closed;
}

std::u16string ProgramFolder() {
    std::lock_guard<std::mutex> lock(ProgramFolderMutex());
    std::optional<std::u16string>& folder = ProgramFolderSlot();
    if (!folder) folder = FindProgramFolder();
    return *folder;
}

void SetProgramFolder(std::u16string_view folder) {
    std::lock_guard<std::mutex> lock(ProgramFolderMutex());
    ProgramFolderSlot() = WithoutTrailingSlash(std::u16string(folder));
}

void ResetProgramFolder() {
    std::lock_guard<std::mutex> lock(ProgramFolderMutex());
    ProgramFolderSlot().reset();
}

}  // namespace kolvane
