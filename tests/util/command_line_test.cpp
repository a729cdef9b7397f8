// Splitting a command line by the Windows rules: a table of lines with the arguments they give,
// and a round trip through python3's subprocess.list2cmdline, which quotes by the same rules.
#include "util/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/util/run_tool.h"

namespace kolvane {
namespace {

using Arguments = std::vector<std::string>;

TEST(CommandLineSplit, SplitsByTheWindowsRules) {
    const struct Case {
        std::string line;
        Arguments expected;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog   a\tb  ", {"prog", "a", "b"}},
        {R"(prog "a b" c)", {"prog", "a b", "c"}},
        {R"(prog a"b c"d)", {"prog", "ab cd"}},
        {R"(prog "" x)", {"prog", "", "x"}},
        {R"(prog \"a)", {"prog", "\"a"}},
        {R"(prog \\"a b")", {"prog", R"(\a b)"}},
        {R"(prog \\\"a)", {"prog", R"(\"a)"}},
        {R"(prog a\\b c\)", {"prog", R"(a\\b)", R"(c\)"}},
        {R"(prog "unterminated quote)", {"prog", "unterminated quote"}},
        // Shell syntax is plain text in an argument.
        {R"(touch "a;b" $(id) `x` |y >z)", {"touch", "a;b", "$(id)", "`x`", "|y", ">z"}},
        {R"(/bin/sh -c "echo hi > out.txt")", {"/bin/sh", "-c", "echo hi > out.txt"}},
    };
    for (const Case& test : cases) EXPECT_EQ(SplitCommandLine(test.line), test.expected) << test.line;
}

// python3 quotes a list of arguments into one command line by the rules of the Microsoft C
// run-time; splitting that line must give the list back.
TEST(CommandLineSplit, UndoesPythonsQuoting) {
    const Arguments arguments = {"prog", "a b", "", "q\"uote", "tail\\", "back\\\\slash \"x\"",
                                 "tab\there", "\\\\\"", "x;y$(z)"};
    std::string list = "[";
    for (const std::string& argument : arguments) {
        list += "bytes.fromhex('";
        for (unsigned char c : argument) {
            static const char kHex[] = "0123456789abcdef";
            list += kHex[c >> 4];
            list += kHex[c & 15];
        }
        list += "').decode(),";
    }
    list += "]";
    const std::string line = testing::RunTool(
        "python3 -c \"import subprocess,sys; sys.stdout.write(subprocess.list2cmdline(" + list +
        "))\"");
    EXPECT_EQ(SplitCommandLine(line), arguments) << line;
}

}  // namespace
}  // namespace kolvane
