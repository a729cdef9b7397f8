// Making Kolvane the program that opens script files on a freedesktop system, and undoing it.
//
// Registering writes a shared-MIME-info package (the file type, its glob and description) under
// $XDG_DATA_HOME/mime/packages/ and a .desktop file under $XDG_DATA_HOME/applications/ that
// starts the program with the file as its first argument, rebuilds the user's MIME database
// (update-mime-database) and makes the .desktop file the type's default (xdg-mime default,
// which records it in the user's mimeapps.list). Unregistering removes exactly these: both files
// and the default entry, and rebuilds the database without the type. XDG_DATA_HOME and
// XDG_CONFIG_HOME are honoured (~/.local/share and ~/.config when unset). The two files are
// filled in from the templates the package installs for every user (data/).
#pragma once

#include <filesystem>
#include <string>

namespace kolvane {

// The files registration writes for [extension] (without its dot).
struct FileTypeFiles {
    std::filesystem::path mimePackage;   // $XDG_DATA_HOME/mime/packages/kolvane-EXT.xml
    std::filesystem::path desktopEntry;  // $XDG_DATA_HOME/applications/kolvane-EXT.desktop
};
FileTypeFiles FileTypeFilesFor(const std::u16string& extension);

// The MIME type registration gives [programId]: "application/x-" and the id in lower case.
std::string MimeTypeOf(const std::u16string& programId);

// Registers [extension] (dots are removed; empty: nothing happens) as the type [programId]
// (empty: the extension followed by "_auto_file") described by [description], opened by
// [programPath] (empty: nothing happens) with the icon [iconName] (left out when empty).
// Existing files are overwritten. A file that cannot be written or a tool that fails raises
// EFileTypeRegistration; what was written before stays.
void RegisterFileType(const std::u16string& extension, const std::u16string& programId,
                      const std::u16string& description, const std::u16string& programPath,
                      const std::u16string& iconName);

// Removes what RegisterFileType wrote for [extension] (without its dot). Nothing registered:
// nothing changes.
void UnregisterFileType(const std::u16string& extension);

}  // namespace kolvane
