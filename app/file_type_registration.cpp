// The freedesktop file-type association: MIME package, .desktop file, default application.
#include "app/file_type_registration.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "app/xdg_folders.h"
#include "desktop_file_templates.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/file_replacement.h"

namespace kolvane {

namespace {

const char* const kErrorClass = "EFileTypeRegistration";

std::u16string WithoutDots(const std::u16string& extension) {
    std::u16string rest;
    for (const char16_t c : extension)
        if (c != u'.') rest += c;
    return rest;
}

std::string DesktopEntryName(const std::u16string& extension) {
    return "kolvane-" + TextToUtf8(extension) + ".desktop";
}

// [text] with the characters XML gives a meaning escaped.
std::string XmlEscaped(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// [path] as one quoted argument of a .desktop file's Exec key (before the value's own escapes).
std::string DesktopQuoted(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// [text] as a .desktop file's string value: one line, backslashes escaped.
std::string DesktopValue(const std::string& text) {
    std::string value;
    for (const char c : text) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else if (c == '\t')
            value += "\\t";
        else
            value += c;
    }
    return value;
}

// [text] with each "@NAME@" of [values] replaced by its value, in one pass, so that a value
// holding "@...@" stays as it is. The templates are those the package installs (data/), so a
// user's registration and the installed files say the same.
std::string FilledTemplate(const std::string& text,
                           const std::vector<std::pair<std::string, std::string>>& values) {
    std::string filled;
    size_t from = 0;
    while (from < text.size()) {
        const size_t open = text.find('@', from);
        const size_t close = open == std::string::npos ? open : text.find('@', open + 1);
        if (close == std::string::npos) break;
        const std::string name = text.substr(open + 1, close - open - 1);
        const auto found = std::find_if(values.begin(), values.end(),
                                        [&](const auto& value) { return value.first == name; });
        if (found == values.end()) {
            // Not a placeholder: the "@" stays and the search goes on after it.
            filled.append(text, from, open + 1 - from);
            from = open + 1;
            continue;
        }
        filled.append(text, from, open - from);
        filled += found->second;
        from = close + 1;
    }
    filled.append(text, from, std::string::npos);
    return filled;
}

// The .desktop file [entry] without its keys that were left without a value (the icon when
// none is named).
std::string WithoutEmptyKeys(const std::string& entry) {
    std::string kept;
    std::stringstream lines(entry);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '=') continue;
        kept += line + "\n";
    }
    return kept;
}

void WriteFile(const std::filesystem::path& path, const std::string& content) {
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) {
        Raise(kErrorClass,
              "Cannot create folder \"" + path.parent_path().string() + "\". " + error.message());
    }
    ReplaceFileContent(path.string(), content);
}

// Runs [program] with [arguments] and waits; a program that cannot start or fails raises.
void RunTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000)) {
        Raise(kErrorClass,
              "Cannot run " + program.toStdString() + ": " + process.errorString().toStdString());
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        Raise(kErrorClass, program.toStdString() + " failed: " +
                               QString::fromUtf8(process.readAll()).trimmed().toStdString());
    }
}

void UpdateMimeDatabase() {
    RunTool(QStringLiteral("update-mime-database"),
            {QString::fromStdString((XdgDataHome() / "mime").string())});
}

// The MimeType key of the .desktop file at [path] (its first type), empty when there is none.
std::string DesktopMimeType(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MimeType=", 0) != 0) continue;
        std::string type = line.substr(9);
        return type.substr(0, type.find(';'));
    }
    return {};
}

// Removes the line "[mimeType]=[entryName]" from the mimeapps.list at [path]; other lines, and
// other applications named for the type, stay. A file left without associations is removed.
void RemoveDefaultEntry(const std::filesystem::path& path, const std::string& mimeType,
                        const std::string& entryName) {
    std::ifstream in(path);
    if (!in) return;
    std::vector<std::string> kept;
    bool changed = false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(mimeType + "=", 0) == 0) {
            // The value lists applications separated by ";": only ours goes.
            std::string value = line.substr(mimeType.size() + 1);
            std::stringstream parts(value);
            std::string part;
            std::string others;
            while (std::getline(parts, part, ';')) {
                if (part.empty() || part == entryName) continue;
                others += part + ";";
            }
            changed = true;
            if (!others.empty()) kept.push_back(mimeType + "=" + others);
            continue;
        }
        kept.push_back(line);
    }
    in.close();
    if (!changed) return;
    // A file holding nothing but empty section headers was written for us alone.
    const bool onlyHeaders = std::all_of(kept.begin(), kept.end(), [](const std::string& kept) {
        return kept.empty() || kept.front() == '[';
    });
    std::error_code error;
    if (onlyHeaders) {
        std::filesystem::remove(path, error);
        return;
    }
    std::string content;
    for (const std::string& keptLine : kept) content += keptLine + "\n";
    ReplaceFileContent(path.string(), content);
}

}  // namespace

FileTypeFiles FileTypeFilesFor(const std::u16string& extension) {
    const std::string name = "kolvane-" + TextToUtf8(extension);
    return {XdgDataHome() / "mime" / "packages" / (name + ".xml"),
            XdgDataHome() / "applications" / (name + ".desktop")};
}

std::string MimeTypeOf(const std::u16string& programId) {
    std::string type = "application/x-";
    for (const char c : TextToUtf8(programId)) {
        type += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return type;
}

void RegisterFileType(const std::u16string& extension, const std::u16string& programId,
                      const std::u16string& description, const std::u16string& programPath,
                      const std::u16string& iconName) {
    const std::u16string rest = WithoutDots(extension);
    if (rest.empty() || programPath.empty()) return;
    const std::u16string id = programId.empty() ? rest + u"_auto_file" : programId;
    const std::string mimeType = MimeTypeOf(id);
    const FileTypeFiles files = FileTypeFilesFor(rest);

    WriteFile(
        files.mimePackage,
        FilledTemplate(kMimePackageTemplate, {{"MIME_TYPE", XmlEscaped(mimeType)},
                                              {"DESCRIPTION", XmlEscaped(TextToUtf8(description))},
                                              {"EXTENSION", XmlEscaped(TextToUtf8(rest))}}));
    const std::string entry = WithoutEmptyKeys(FilledTemplate(
        kDesktopEntryTemplate, {{"DESCRIPTION", DesktopValue(TextToUtf8(description))},
                                {"EXEC", DesktopValue(DesktopQuoted(TextToUtf8(programPath)))},
                                {"ICON", DesktopValue(TextToUtf8(iconName))},
                                {"MIME_TYPE", mimeType}}));
    WriteFile(files.desktopEntry, entry);

    UpdateMimeDatabase();
    RunTool(QStringLiteral("xdg-mime"),
            {QStringLiteral("default"), QString::fromStdString(DesktopEntryName(rest)),
             QString::fromStdString(mimeType)});
}

void UnregisterFileType(const std::u16string& extension) {
    const std::u16string rest = WithoutDots(extension);
    if (rest.empty()) return;
    const FileTypeFiles files = FileTypeFilesFor(rest);
    const std::string mimeType = DesktopMimeType(files.desktopEntry);
    std::error_code error;
    const bool hadPackage = std::filesystem::exists(files.mimePackage, error);
    const bool hadEntry = std::filesystem::exists(files.desktopEntry, error);
    if (!hadPackage && !hadEntry) return;
    if (!mimeType.empty()) {
        // xdg-mime records the default in the user's configuration; older versions of it wrote
        // beside the .desktop files.
        RemoveDefaultEntry(XdgConfigHome() / "mimeapps.list", mimeType, DesktopEntryName(rest));
        RemoveDefaultEntry(XdgDataHome() / "applications" / "mimeapps.list", mimeType,
                           DesktopEntryName(rest));
    }
    for (const auto& path : {files.desktopEntry, files.mimePackage}) {
        if (!std::filesystem::remove(path, error) && error) {
            Raise(kErrorClass, "Cannot remove \"" + path.string() + "\". " + error.message());
        }
    }
    if (hadPackage) UpdateMimeDatabase();
}

}  // namespace kolvane
