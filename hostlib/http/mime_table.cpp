// MimeTypeForFile: the built-in extension table, extended once by the system's mime.types.
#include "hostlib/http/mime_table.h"

#include <fstream>
#include <sstream>
#include <unordered_map>

namespace kolvane {

namespace {

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The types every system has a use for; the system file adds the rest and may not override
// these, so a part's type does not depend on the machine for the common cases.
constexpr std::pair<const char*, const char*> kBuiltInTypes[] = {
    {"htm", "text/html"},
    {"html", "text/html"},
    {"txt", "text/plain"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"xml", "text/xml"},
    {"js", "application/x-javascript"},
    {"json", "application/json"},
    {"pdf", "application/pdf"},
    {"zip", "application/zip"},
    {"gz", "application/x-gzip"},
    {"rar", "application/x-rar-compressed"},
    {"7z", "application/x-7z-compressed"},
    {"doc", "application/msword"},
    {"xls", "application/vnd.ms-excel"},
    {"ppt", "application/vnd.ms-powerpoint"},
    {"swf", "application/x-shockwave-flash"},
    {"exe", "application/octet-stream"},
    {"bin", "application/octet-stream"},
    {"gif", "image/gif"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"jpe", "image/jpeg"},
    {"png", "image/png"},
    {"bmp", "image/bmp"},
    {"ico", "image/x-icon"},
    {"svg", "image/svg+xml"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"webp", "image/webp"},
    {"mp3", "audio/mpeg"},
    {"wav", "audio/x-wav"},
    {"mp4", "video/mp4"},
    {"avi", "video/x-msvideo"},
    {"mpg", "video/mpeg"},
    {"mpeg", "video/mpeg"},
};

using Table = std::unordered_map<std::string, std::string>;

// Adds the lines of a mime.types file ("type ext ext ..."; "#" starts a comment) for the
// extensions the table does not hold yet.
void AddSystemTypes(Table& table, std::istream& in) {
    std::string line;
    while (std::getline(in, line)) {
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string type;
        if (!(words >> type)) continue;
        std::string extension;
        while (words >> extension) table.emplace(LowerAscii(extension), type);
    }
}

const Table& TheTable() {
    static const Table table = [] {
        Table built;
        for (const auto& [extension, type] : kBuiltInTypes) built.emplace(extension, type);
        std::ifstream system("/etc/mime.types");
        if (system) AddSystemTypes(built, system);
        return built;
    }();
    return table;
}

}  // namespace

std::string MimeTypeForFile(std::string_view fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    const std::string_view base =
        slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    const std::size_t dot = base.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < base.size()) {
        const Table& table = TheTable();
        if (auto found = table.find(LowerAscii(base.substr(dot + 1))); found != table.end()) {
            return found->second;
        }
    }
    return "application/octet-stream";
}

}  // namespace kolvane
