// Whole-file replacement: a failed write keeps the old file, permissions are kept, links are
// followed, and names with a NUL are refused.
#include "util/file_replacement.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/charset.h"
#include "util/error.h"
#include "util/text_helpers.h"

namespace kolvane {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the test temporary folder, removed with all it holds.
class FileReplacementTest : public ::testing::Test {
  protected:
    // The process id and the test name keep test processes that run side by side out of each
    // other's folders. Clearing the folder first removes what an aborted run with the same id may
    // have left, which would upset the checks on Names().
    void SetUp() override {
        folder_ = fs::path(::testing::TempDir()) /
                  ("replace_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
    // Writes straight through a stream, independent of the code under test. The temporary stream
    // is closed at the end of its statement, so the bytes are in the file before the path is
    // returned. A subfolder in the name must already exist.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(PathOf(name), std::ios::binary) << bytes;
        return PathOf(name);
    }
    // A missing file reads as an empty string, just as an empty file does, so a test that expects
    // empty content has to check separately that the file exists.
    static std::string Read(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    // The names in the folder, so that a leftover temporary file shows.
    std::vector<std::string> Names() const {
        // Directory iteration has no fixed order, hence the sort. Links appear under their own
        // names, and the contents of subfolders are not listed.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
};

// Files may not grow past [bytes] while it lives; the write that would pass the limit fails
// with EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
  public:
    // The signal is ignored before the limit drops, since its default action would end the test
    // process. Both settings hold for the whole process, so an instance should live no longer than
    // the write it is meant to break.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        savedHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit is lowered. An unprivileged process may raise that again up to the
        // hard limit, but could not undo a lowered hard limit.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores in the reverse order: the old limit is back before the signal can act again.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, savedHandler_);
    }

  private:
    rlimit saved_{};
    sighandler_t savedHandler_ = SIG_DFL;
};

TEST_F(FileReplacementTest, ReplacesAndCreates) {
    const std::string existing = Write("a.txt", "old content");
    ReplaceFileContent(existing, "new");
    EXPECT_EQ(Read(existing), "new");
    // Empty content still has to create the file. The regular-file check below proves it, because
    // Read() alone could not tell an empty file from a missing one.
    ReplaceFileContent(PathOf("b.txt"), "");
    EXPECT_TRUE(fs::is_regular_file(PathOf("b.txt")));
    EXPECT_EQ(Read(PathOf("b.txt")), "");
    EXPECT_EQ(Names(), (std::vector<std::string>{"a.txt", "b.txt"}));
}

TEST_F(FileReplacementTest, FailedWriteKeepsOldFile) {
    const std::string old(1000, 'o');
    const std::string path = Write("a.txt", old);
    const std::string large(64 * 1024, 'n');
    {
        // The 64 KiB of new content passes the 16 KiB limit part way through, so the failure comes
        // after writing may have begun, which is when a file overwritten in place would already
        // have lost its old bytes.
        FileSizeLimit limit(16 * 1024);
        try {
            ReplaceFileContent(path, large);
            ADD_FAILURE() << "a write past the size limit succeeded";
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EWriteError");
            EXPECT_EQ(error.Message(), "Stream write error");
        }
        // The boolean writer of Save reports the same failure as false.
        EXPECT_FALSE(WriteTextFile(0, Utf8ToText(path), large));
    }
    EXPECT_EQ(Read(path), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(FileReplacementTest, StreamNotCommittedLeavesTargetAlone) {
    const std::string path = Write("a.txt", "old");
    {
        // The scope ends without a commit, so destroying the object has to discard the three bytes
        // and leave no temporary file behind.
        FileReplacement file(path);
        file.WriteBuffer("new", 3);
    }
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"a.txt"});
}

TEST_F(FileReplacementTest, KeepsPermissions) {
    // Every mode leaves the owner read and write access, which the test itself needs. The mode is
    // set by chmod because the umask would otherwise take bits away from a newly created file, and
    // the same risk applies to a replacement file that is created anew.
    for (const mode_t mode : {0600, 0640, 0755, 0604}) {
        const std::string path = Write("a.txt", "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ReplaceFileContent(path, "new");
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        // The mask drops the file-type bits and keeps the permissions together with the set-id and
        // sticky bits.
        EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(Read(path), "new");
    }
}

TEST_F(FileReplacementTest, ReplacesTheFileALinkLeadsTo) {
    fs::create_directories(folder_ / "real");
    const std::string real = Write("real/a.txt", "old");
    ::chmod(real.c_str(), 0640);
    // A relative target is resolved from the folder that holds the link, not from the working
    // directory, so following it correctly means joining it to the link's own folder.
    fs::create_symlink("real/a.txt", folder_ / "link");       // relative
    fs::create_symlink(folder_ / "link", folder_ / "chain");  // absolute, to a link
    ReplaceFileContent(PathOf("chain"), "new");
    EXPECT_TRUE(fs::is_symlink(folder_ / "chain"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link"));
    EXPECT_EQ(Read(real), "new");
    struct stat info {};
    ::stat(real.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // A dangling link creates the file it names.
    fs::create_symlink("real/b.txt", folder_ / "dangling");
    ReplaceFileContent(PathOf("dangling"), "made");
    EXPECT_TRUE(fs::is_symlink(folder_ / "dangling"));
    EXPECT_EQ(Read(PathOf("real/b.txt")), "made");
    EXPECT_EQ(Names(), (std::vector<std::string>{"chain", "dangling", "link", "real"}));
}

TEST_F(FileReplacementTest, RefusesWhatCannotBeReplaced) {
    struct Case {
        std::string path;
        std::string message;
    };
    // The NUL is added as a string of its own because a literal would be cut there. System calls
    // also stop at a NUL, so an unchecked name would reach a.txt instead.
    const std::string nul = PathOf("a.txt") + std::string(1, '\0') + "b";
    fs::create_symlink("loop", folder_ / "loop");
    // Each refusal has the same error class and names the full path with its reason. The NUL is
    // shown as a backslash and a zero, so the message stays readable and does not end early.
    const Case cases[] = {
        {nul, "Cannot create file \"" + PathOf("a.txt") +
                  "\\0b\". The file name contains a NUL "
                  "character"},
        {PathOf("missing/a.txt"),
         "Cannot create file \"" + PathOf("missing/a.txt") + "\". No such file or directory"},
        {folder_.string(), "Cannot create file \"" + folder_.string() + "\". Is a directory"},
        {PathOf("loop"),
         "Cannot create file \"" + PathOf("loop") + "\". Too many levels of symbolic links"},
    };
    for (const Case& c : cases) {
        try {
            ReplaceFileContent(c.path, "x");
            ADD_FAILURE() << c.message;
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), "EFCreateError");
            EXPECT_EQ(error.Message(), c.message);
        }
    }
    // Nothing was written at the name cut at its NUL.
    EXPECT_FALSE(fs::exists(PathOf("a.txt")));
    // The boolean writer turns the same refusal into false instead of raising, checked with 0 and
    // with 2 as its first argument.
    EXPECT_FALSE(WriteTextFile(0, Utf8ToText(nul), "x"));
    EXPECT_FALSE(WriteTextFile(2, Utf8ToText(nul), "x"));
    EXPECT_FALSE(fs::exists(PathOf("a.txt")));
    // Only the link made by the test remains: no temporary file, and no folder "missing" created
    // on the way to a refused path.
    EXPECT_EQ(Names(), std::vector<std::string>{"loop"});
}

TEST_F(FileReplacementTest, DeviceIsWrittenInPlace) {
    // /dev/null has no content to keep; it must not be renamed over.
    ReplaceFileContent("/dev/null", "discarded");
    // A rename would have left a regular file here, and with sufficient rights over /dev it would
    // have replaced the device for the whole system.
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace kolvane
