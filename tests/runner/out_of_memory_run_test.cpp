// Memory used up in small pieces on the runner's own thread (the window's way of running): the
// run ends with the "Out of memory" line, or the script's except part catches it; never a
// signal. Each case runs in a child process whose address space is limited a little above
// what it already uses.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/runner/recording_user_interface.h"
#include "util/charset.h"

// Under AddressSanitizer an exhausted allocation ends the process with the sanitizer's own
// report instead of throwing, so these cases run only in the build without it.
#if !defined(__SANITIZE_ADDRESS__)

namespace kolvane {
namespace {

using testing::RecordingUserInterface;

// The process's address space in bytes (VmSize).
long long AddressSpaceBytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long long kilobytes = 0;
        if (key == "VmSize:" && status >> kilobytes) return kilobytes * 1024;
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// Runs [source] on the runner's thread with the address space limited to 160 MB more than the
// process uses; writes the outcome and the logged lines to standard error and exits 0.
[[noreturn]] void RunUnderMemoryLimit(const char* source) {
    PrepareGlobalUnitForTests();
    const rlim_t limit = static_cast<rlim_t>(AddressSpaceBytes() + (160LL << 20));
    const rlimit asLimit{limit, limit};
    setrlimit(RLIMIT_AS, &asLimit);
    RecordingUserInterface ui;
    int outcome = -1;
    {
        TKolvane runner(Utf8ToText(source));
        runner.SetUserInterface(&ui);
        runner.Start();
        runner.WaitFor();
        outcome = static_cast<int>(runner.Outcome());
    }
    std::string report = "outcome " + std::to_string(outcome) + ":";
    for (const std::string& line : ui.Lines()) report += " [" + line + "]";
    std::fprintf(stderr, "%s\n", report.c_str());
    std::_Exit(0);
}

constexpr const char* kGrowList =
    "var d = TStringList.Create();\n"
    "var i = 0;\n"
    "while (true) { d.Add(\"item number \" + IntToStr(i)); i = i + 1; }\n";

TEST(OutOfMemoryRunTest, UncaughtItEndsTheRunWithItsLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int runtimeError = static_cast<int>(TKolvane::RunOutcome::kRuntimeError);
    EXPECT_EXIT(RunUnderMemoryLimit(kGrowList), ::testing::ExitedWithCode(0),
                "^outcome " + std::to_string(runtimeError) + ": \\[Out of memory\\]\n$");
}

TEST(OutOfMemoryRunTest, TheExceptPartCatchesItAndTheRunGoesOn) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string source = std::string("try {\n") + kGrowList +
                               "} except { lg(ExceptionClassName + \": \" + ExceptionMessage); }\n"
                               "d.Free(); lg(\"after\");\n";
    const int ended = static_cast<int>(TKolvane::RunOutcome::kEnded);
    EXPECT_EXIT(RunUnderMemoryLimit(source.c_str()), ::testing::ExitedWithCode(0),
                "^outcome " + std::to_string(ended) +
                    ": \\[EOutOfMemory: Out of memory\\] \\[after\\]\n$");
}

}  // namespace
}  // namespace kolvane

#endif  // !defined(__SANITIZE_ADDRESS__)
