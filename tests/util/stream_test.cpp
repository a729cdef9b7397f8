// Memory and file streams: positions, sizes, short reads, copying and the open errors.
#include "util/stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "util/error.h"

namespace kolvane {
namespace {

TEST(MemoryStream, ReadWriteSeekAndSize) {
    MemoryStream stream;
    stream.WriteBuffer("hello world", 11);
    EXPECT_EQ(stream.Size(), 11);
    EXPECT_EQ(stream.Position(), 11);
    stream.SetPosition(6);
    // Zeroed, so the 5 bytes read are followed by a NUL and can be compared as a C string.
    char buffer[16] = {};
    // Only 5 bytes remain after position 6, so Read returns the short count instead of raising.
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(stream.Seek(-5, Stream::Origin::End), 6);
    // Written at position 6 of 11 bytes: five bytes replace "world" and the sixth extends the
    // stream to 12.
    stream.WriteBuffer("there!", 6);  // overwrites and extends
    EXPECT_EQ(stream.Bytes(), "hello there!");
    // The position stood at 12, past the new end, so shrinking has to pull it back to 5.
    stream.SetSize(5);
    EXPECT_EQ(stream.Bytes(), "hello");
    EXPECT_EQ(stream.Position(), 5);
}

TEST(MemoryStream, ReadBufferPastTheEndRaises) {
    MemoryStream stream(std::string("abc"));
    char buffer[4];
    try {
        // Unlike Read, ReadBuffer takes a short read as an error: 4 bytes are asked for and 3
        // exist.
        stream.ReadBuffer(buffer, 4);
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), "EReadError");
        EXPECT_STREQ(error.what(), "Stream read error");
    }
}

TEST(MemoryStream, CopyFromWholeSourceWhenCountIsZero) {
    MemoryStream source(std::string("0123456789"));
    source.SetPosition(7);
    MemoryStream target;
    // A count of 0 copies the source from its start, so all 10 bytes arrive although it stood at
    // 7. A count above 0, as below, starts at the source's position.
    EXPECT_EQ(target.CopyFrom(source, 0), 10);
    EXPECT_EQ(target.Bytes(), "0123456789");
    source.SetPosition(2);
    MemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(part.Bytes(), "234");
}

// Gives each test a folder named after the process id, so parallel runs do not share files. The
// streams are locals of the test body and are closed before TearDown deletes the folder.
class FileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kolvane-stream-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::filesystem::path folder_;
};

TEST_F(FileStreamTest, CreateWriteReopenAndRead) {
    const std::string path = (folder_ / "a.bin").string();
    {
        // The inner scope closes the writing stream before the file is opened again.
        FileStream stream(path, FileStream::kCreate);
        stream.WriteBuffer("abc\0def", 7);
        EXPECT_EQ(stream.Size(), 7);
    }
    FileStream stream(path, FileStream::kOpenRead | FileStream::kShareDenyNone);
    EXPECT_EQ(stream.ReadRest(), std::string("abc\0def", 7));
    stream.SetPosition(4);
    char buffer[3];
    stream.ReadBuffer(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "def");
    // A refused Write reports 0 bytes and does not raise.
    EXPECT_EQ(stream.Write("x", 1), 0);  // opened for reading only
}

TEST_F(FileStreamTest, PositionsBeyondFourGigabytes) {
    const std::string path = (folder_ / "sparse.bin").string();
    FileStream stream(path, FileStream::kCreate);
    // This is 5368709123, above 2^32; an offset cut to 32 bits would land at 1073741827 and the
    // size check would fail.
    const std::int64_t far = (std::int64_t{5} << 30) + 3;
    stream.SetPosition(far);
    stream.WriteBuffer("z", 1);
    EXPECT_EQ(stream.Size(), far + 1);
    EXPECT_EQ(stream.Position(), far + 1);
}

// Creating a file does not create its parent folders, hence the second case. Linux lets a folder
// be opened read-only, so the third case holds the stream to refusing it nonetheless.
TEST_F(FileStreamTest, OpenErrorsNameTheFileAndTheReason) {
    const std::string missing = (folder_ / "missing.txt").string();
    const std::string uncreatable = (folder_ / "no" / "such" / "x.txt").string();
    struct Case {
        std::string path;
        std::uint16_t mode;
        const char* className;
        std::string message;
    } cases[] = {
        {missing, FileStream::kOpenRead, "EFOpenError",
         "Cannot open file \"" + missing + "\". No such file or directory"},
        {uncreatable, FileStream::kCreate, "EFCreateError",
         "Cannot create file \"" + uncreatable + "\". No such file or directory"},
        {folder_.string(), FileStream::kOpenRead, "EFOpenError",
         "Cannot open file \"" + folder_.string() + "\". Is a directory"},
    };
    for (const auto& c : cases) {
        try {
            FileStream stream(c.path, c.mode);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << "opened " << c.path;
        } catch (const Error& error) {
            EXPECT_EQ(error.ClassName(), c.className);
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

TEST_F(FileStreamTest, ExclusiveShareModeRefusesASecondExclusiveOpen) {
    const std::string path = (folder_ / "locked.txt").string();
    FileStream first(path, FileStream::kCreate);
    // Succeeds while first is still open, because first did not ask for exclusive sharing.
    FileStream owner(path, FileStream::kOpenReadWrite | FileStream::kShareExclusive);
    EXPECT_THROW(FileStream(path, FileStream::kOpenRead | FileStream::kShareExclusive), Error);
    // An open that denies nothing gets through beside the exclusive owner: only openers that both
    // ask for exclusive access shut each other out.
    FileStream reader(path, FileStream::kOpenRead | FileStream::kShareDenyNone);
    EXPECT_EQ(reader.Size(), 0);
}

}  // namespace
}  // namespace kolvane
