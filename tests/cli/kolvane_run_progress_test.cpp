// kolvane-run's progress line, end to end: a script downloads from a slow loopback server. On a
// terminal the line is drawn on standard error, rewritten in place with a growing byte count,
// and erased before the log line and at the end, so nothing of it is left between the lines;
// with standard error in a file there is no progress text at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "tests/hostlib/local_http_server.h"

extern char** environ;

namespace kolvane {
namespace {

using namespace std::chrono_literals;

class KolvaneRunProgressTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.HandleSlowBody("/slow", 40, 2048, 50ms);
        server_.Start();
        folder_ = std::filesystem::path(::testing::TempDir()) /
                  ("kolvane_run_progress_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        script_ = (folder_ / "download.kvn").string();
        std::ofstream(script_) << "var page = Down(\"" << server_.Url("/slow")
                               << "\");\nlg(Length(page));\nlg(\"done\");\n";
    }
    void TearDown() override {
        server_.Stop();
        std::filesystem::remove_all(folder_);
    }

    testing::LocalHttpServer server_;
    std::filesystem::path folder_;
    std::string script_;
};

// Runs kolvane-run --bare [script] on a new pseudo-terminal 200 columns wide (its standard
// input, output and error); what the terminal received.
std::string RunOnTerminal(const std::string& script) {
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 24;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
        ::setenv("TERM", "xterm", 1);
        ::execl(KOLVANE_RUN_PROGRAM, KOLVANE_RUN_PROGRAM, "--bare", script.c_str(), nullptr);
        ::_exit(127);
    }
    EXPECT_GT(child, 0);
    if (child <= 0) return "";
    std::string output;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
        pollfd watched{master, POLLIN, 0};
        if (::poll(&watched, 1, 1000) <= 0) continue;
        char buffer[4096];
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0) break;  // EIO: the program has ended and closed the terminal
        output.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(master);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == 0) {
        // A program that never ended is ended here, so the test fails instead of hanging.
        if (std::chrono::steady_clock::now() >= until) ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return output;
}

TEST_F(KolvaneRunProgressTest, OnATerminalTheLineIsRewrittenInPlaceAndLeavesNothingBehind) {
    const std::string output = RunOnTerminal(script_);
    const std::string url = server_.Url("/slow");
    // Every drawing: return, elapsed time, URL, bytes of the total, clear-to-end.
    const std::regex drawing("\r(\\d+:\\d\\d  " + std::regex_replace(url, std::regex("[.]"), "\\.") +
                             "  ([0-9.]+ (?:B|KiB)) / 80\\.0 KiB[^\r\n\x1b]*)\x1b\\[K");
    std::set<std::string> counts;
    for (auto it = std::sregex_iterator(output.begin(), output.end(), drawing);
         it != std::sregex_iterator(); ++it) {
        counts.insert((*it)[2].str());
    }
    EXPECT_GE(counts.size(), 2u) << "the byte count grows: " << output;
    // Taking the drawings and the erasures out leaves exactly the log lines, each on a clean
    // line of its own (the terminal turns "\n" into "\r\n").
    std::string rest = std::regex_replace(output, drawing, "");
    rest = std::regex_replace(rest, std::regex("\r\x1b\\[K"), "");
    EXPECT_EQ(rest, "81920\r\ndone\r\n");
    // The line was erased before the first log line was written.
    const std::size_t firstLog = output.find("81920");
    ASSERT_NE(firstLog, std::string::npos);
    EXPECT_EQ(output.substr(firstLog - 4, 4), "\r\x1b[K");
}

TEST_F(KolvaneRunProgressTest, WithStandardErrorInAFileThereIsNoProgressText) {
    const std::string out = (folder_ / "out.txt").string();
    const std::string err = (folder_ / "err.txt").string();
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    ::posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
    const char* arguments[] = {KOLVANE_RUN_PROGRAM, "--bare", script_.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, KOLVANE_RUN_PROGRAM, &actions, nullptr,
                            const_cast<char**>(arguments), environ),
              0);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto read = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    EXPECT_EQ(read(out), "81920\ndone\n");
    EXPECT_EQ(read(err), "");
}

}  // namespace
}  // namespace kolvane
