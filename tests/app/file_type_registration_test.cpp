// Registering script files with the desktop in a temporary XDG data and configuration folder,
// checked with the freedesktop tools themselves, and the exact removal.
#include "app/file_type_registration.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QProcess>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// XDG_DATA_HOME and XDG_CONFIG_HOME in a temporary folder while the test lasts.
class TemporaryXdgFolders {
  public:
    TemporaryXdgFolders() : data_(folder_.Path() / "data"), config_(folder_.Path() / "config") {
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(config_);
        SaveAndSet("XDG_DATA_HOME", data_.string());
        SaveAndSet("XDG_CONFIG_HOME", config_.string());
    }
    ~TemporaryXdgFolders() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    const std::filesystem::path& Folder() const { return folder_.Path(); }
    const std::filesystem::path& Data() const { return data_; }
    const std::filesystem::path& Config() const { return config_; }

  private:
    void SaveAndSet(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    TemporaryWorkingFolder folder_;
    std::filesystem::path data_;
    std::filesystem::path config_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every file below [root] with its content.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) files[entry.path().string()] = ReadBytes(entry.path());
    }
    return files;
}

// xdg-mime's answer for the user alone: a system-wide registration (the installed package's)
// is kept out of its search, so that what the test sees is what the user's registration did.
QString XdgMime(const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_DIRS", "/nonexistent/kolvane-system-data");
    environment.insert("XDG_CONFIG_DIRS", "/nonexistent/kolvane-system-config");
    process.setProcessEnvironment(environment);
    process.start("xdg-mime", arguments);
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

TEST(FileTypeRegistration, TheMenuRegistersAndUnregistersExactly) {
    TemporaryXdgFolders xdg;
    auto window = MakeWindow();
    QAction* registerItem = Child<QAction>(*window, "KolRegMnu");
    QAction* unregisterItem = Child<QAction>(*window, "KolUnRegmnu");
    // Something of the user's own that must survive.
    WriteBytes(xdg.Config() / "mimeapps.list",
               "[Default Applications]\ntext/plain=editor.desktop\n");
    const auto before = Snapshot(xdg.Folder());

    registerItem->trigger();
    const FileTypeFiles files = FileTypeFilesFor(u"kvn");
    const std::string package = ReadBytes(files.mimePackage);
    EXPECT_NE(package.find("<mime-type type=\"application/x-kolvanefile\">"), std::string::npos);
    EXPECT_NE(package.find("<comment>动态脚本文件</comment>"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.kvn\"/>"), std::string::npos);
    const std::string entry = ReadBytes(files.desktopEntry);
    EXPECT_NE(
        entry.find("Exec=\"" + QCoreApplication::applicationFilePath().toStdString() + "\" %f\n"),
        std::string::npos);
    EXPECT_NE(entry.find("MimeType=application/x-kolvanefile;\n"), std::string::npos);
    // The desktop's own tools see the type and its default program.
    EXPECT_NE(ReadBytes(xdg.Data() / "mime" / "globs2").find("application/x-kolvanefile:*.kvn"),
              std::string::npos);
    EXPECT_EQ(XdgMime({"query", "default", "application/x-kolvanefile"}), "kolvane-kvn.desktop");

    // Registering twice leaves the same files.
    const auto once = Snapshot(xdg.Data());
    registerItem->trigger();
    EXPECT_EQ(Snapshot(xdg.Data()), once);

    unregisterItem->trigger();
    EXPECT_FALSE(std::filesystem::exists(files.mimePackage));
    EXPECT_FALSE(std::filesystem::exists(files.desktopEntry));
    EXPECT_EQ(ReadBytes(xdg.Data() / "mime" / "globs2").find("kvn"), std::string::npos);
    EXPECT_EQ(XdgMime({"query", "default", "application/x-kolvanefile"}), "");
    EXPECT_EQ(ReadBytes(xdg.Config() / "mimeapps.list"),
              "[Default Applications]\ntext/plain=editor.desktop\n");

    // What stays besides the user's own files is the rebuilt database, no package of ours.
    const auto after = Snapshot(xdg.Folder());
    const std::string database = (xdg.Data() / "mime").string() + "/";
    for (const auto& [path, content] : after) {
        if (before.count(path) != 0) {
            EXPECT_EQ(content, before.at(path)) << path;
            continue;
        }
        EXPECT_EQ(path.rfind(database, 0), 0u) << path << " was left behind";
        EXPECT_EQ(path.find("/packages/"), std::string::npos) << path << " was left behind";
        EXPECT_EQ(content.find("kvn"), std::string::npos) << path << " still names the type";
    }

    // Unregistering what is not registered changes nothing.
    unregisterItem->trigger();
    EXPECT_EQ(Snapshot(xdg.Folder()), after);
}

TEST(FileTypeRegistration, EmptyExtensionOrProgramWritesNothing) {
    TemporaryXdgFolders xdg;
    RegisterFileType(u"..", u"X", u"d", u"/bin/true", u"");
    RegisterFileType(u"kvn", u"X", u"d", u"", u"");
    EXPECT_TRUE(Snapshot(xdg.Data()).empty());
    // Without a program id the type is named after the extension.
    EXPECT_EQ(MimeTypeOf(u"kvn_auto_file"), "application/x-kvn_auto_file");
}

// The .kvn file type the package installs for every user is the one the File menu registers for
// one user: the same MIME package, and a desktop entry that differs only in how it names the
// program and the icon.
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
    std::string registeredPackage;
    std::string registeredEntry;
    {
        TemporaryXdgFolders xdg;
        auto window = MakeWindow();
        Child<QAction>(*window, "KolRegMnu")->trigger();
        const FileTypeFiles files = FileTypeFilesFor(u"kvn");
        registeredPackage = ReadBytes(files.mimePackage);
        registeredEntry = ReadBytes(files.desktopEntry);
        Child<QAction>(*window, "KolUnRegmnu")->trigger();
    }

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

// The templates' placeholders are filled in once: a description that holds one, or the
// characters XML and desktop entries escape, is written as it is.
TEST(InstalledFileType, ADescriptionIsWrittenAsItIs) {
    TemporaryXdgFolders xdg;
    RegisterFileType(u"kvn", u"KolvaneFile", u"a @EXTENSION@ & <b>\\", u"/opt/k", u"");
    const FileTypeFiles files = FileTypeFilesFor(u"kvn");
    EXPECT_NE(
        ReadBytes(files.mimePackage).find("<comment>a @EXTENSION@ &amp; &lt;b&gt;\\</comment>"),
        std::string::npos)
        << ReadBytes(files.mimePackage);
    EXPECT_NE(ReadBytes(files.desktopEntry).find("\nComment=a @EXTENSION@ & <b>\\\\\n"),
              std::string::npos)
        << ReadBytes(files.desktopEntry);
    UnregisterFileType(u"kvn");
}

}  // namespace
}  // namespace kolvane::testing
