// Runs an outside tool (base64, gzip, python3, ...) for cross-checks and returns what it printed.
//
// The cross-checks compare our coders with tools we did not write. A missing tool is a failed
// test, never a skipped one.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace kolvane::testing {

// Runs [command] through the shell and returns its standard output; fails the current test when
// the command cannot be started or exits with a non-zero status.
inline std::string RunTool(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start: " << command;
        return output;
    }
    char buffer[4096];
    for (size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, count);
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "tool failed or is missing (status " << status << "): " << command;
    return output;
}

// Writes [bytes] to [name] under the test temporary folder and returns its path.
inline std::string WriteTempFile(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// A file under the test temporary folder holding given bytes, removed when it goes out of scope.
// Its name carries this process's id so that test runs side by side do not meet.
class TempFile {
  public:
    TempFile(const std::string& name, const std::string& bytes)
        : path_((std::filesystem::path(::testing::TempDir()) /
                 (std::to_string(::getpid()) + "_" + name))
                    .string()) {
        std::ofstream(path_, std::ios::binary) << bytes;
    }
    ~TempFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace kolvane::testing
