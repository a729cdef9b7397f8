// The .kvn file type the package installs for every user is the one the File menu registers for
// one user: the same MIME package, and a desktop entry that differs only in how it names the
// program and the icon.
#include <gtest/gtest.h>

#include <QAction>
#include <cstdlib>
#include <sstream>

#include "app/file_type_registration.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// [entry] without its Exec and Icon lines.
std::string WithoutProgramAndIcon(const std::string& entry) {
    std::stringstream lines(entry);
    std::string kept;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Exec=", 0) == 0 || line.rfind("Icon=", 0) == 0) continue;
        kept += line + "\n";
    }
    return kept;
}

TEST(InstalledFileType, IsWhatTheMenuRegisters) {
    TemporaryWorkingFolder folder;
    const std::string data = (folder.Path() / "data").string();
    const std::string config = (folder.Path() / "config").string();
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string savedData = oldData ? oldData : "";
    const std::string savedConfig = oldConfig ? oldConfig : "";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    auto window = MakeWindow();
    Child<QAction>(*window, "KolRegMnu")->trigger();
    const FileTypeFiles files = FileTypeFilesFor(u"kvn");
    const std::string registeredPackage = ReadBytes(files.mimePackage);
    const std::string registeredEntry = ReadBytes(files.desktopEntry);
    Child<QAction>(*window, "KolUnRegmnu")->trigger();
    window.reset();
    oldData ? ::setenv("XDG_DATA_HOME", savedData.c_str(), 1) : ::unsetenv("XDG_DATA_HOME");
    oldConfig ? ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");

    const std::string installedPackage = ReadBytes(KOLVANE_INSTALLED_MIME_PACKAGE);
    const std::string installedEntry = ReadBytes(KOLVANE_INSTALLED_DESKTOP_ENTRY);
    ASSERT_FALSE(registeredPackage.empty());
    EXPECT_EQ(registeredPackage, installedPackage);
    EXPECT_NE(installedEntry.find("\nExec=kolvane %f\n"), std::string::npos) << installedEntry;
    EXPECT_NE(installedEntry.find("\nIcon=kolvane\n"), std::string::npos) << installedEntry;
    // The menu's entry names no icon (there is none beside a program in its build folder).
    EXPECT_EQ(registeredEntry.find("Icon="), std::string::npos) << registeredEntry;
    EXPECT_EQ(WithoutProgramAndIcon(registeredEntry), WithoutProgramAndIcon(installedEntry));
}

}  // namespace
}  // namespace kolvane::testing
