// kolvane-run's command line: options, the script argument, wrong usage and exit statuses.
#include "cli/command_line.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kolvane {
namespace {

// Pins down the contract of ParseCommandLine: a result holds either a parsed command line or an
// error text, and the tests check which one arrives and what it says. Tables cover the accepted
// and rejected argument lists; separate tests cover the options that work without a script. The
// last two tests fix the usage message and the numeric exit statuses.
TEST(CommandLine, AcceptedForms) {
    struct Case {
        std::vector<std::string> arguments;
        // The rows fill these fields by position, so their order is part of the table: false,
        // true, true means time and check without bare.
        bool bare, time, check;
        std::string script;
    } cases[] = {
        {{"a.kvn"}, false, false, false, "a.kvn"},
        {{"--bare", "a.kvn"}, true, false, false, "a.kvn"},
        {{"--time", "--check", "/x/b.kvn"}, false, true, true, "/x/b.kvn"},
        {{"a.kvn", "--bare", "--time"}, true, true, false, "a.kvn"},
        {{"-"}, false, false, false, "-"},
        {{"--bare", "--bare", "-"}, true, false, false, "-"},
        {{"--", "-odd.kvn"}, false, false, false, "-odd.kvn"},
        {{"--bare", "--", "--time"}, true, false, false, "--time"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // Stops before the dereferences below when parsing failed. front() needs at least one
        // argument, which every row here has.
        ASSERT_TRUE(parsed.commandLine) << c.arguments.front() << ": " << parsed.error;
        EXPECT_EQ(parsed.commandLine->bare, c.bare);
        EXPECT_EQ(parsed.commandLine->time, c.time);
        EXPECT_EQ(parsed.commandLine->check, c.check);
        EXPECT_EQ(parsed.commandLine->script, c.script);
        EXPECT_FALSE(parsed.commandLine->help);
    }
}

TEST(CommandLine, WrongUsage) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{}, "no script named"},
        {{"--bare"}, "no script named"},
        {{"--verbose", "a.kvn"}, "unknown option: --verbose"},
        {{"-b", "a.kvn"}, "unknown option: -b"},
        {{"a.kvn", "b.kvn"}, "more than one script: b.kvn"},
        {{"-", "-"}, "more than one script: -"},
        {{""}, "empty script name"},
        {{"--"}, "no script named"},
    };
    for (const Case& c : cases) {
        // A lone "-" is a script name, so two of them are one script too many, while "-b" is an
        // unknown option. "--" only ends the options and names no script itself.
        const ParsedCommandLine parsed = ParseCommandLine(c.arguments);
        // The message uses the expected error because the first row has no arguments to print.
        EXPECT_FALSE(parsed.commandLine) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

TEST(CommandLine, HelpNeedsNoScript) {
    const ParsedCommandLine parsed = ParseCommandLine({"--help"});
    ASSERT_TRUE(parsed.commandLine);
    EXPECT_TRUE(parsed.commandLine->help);
}

TEST(CommandLine, VersionNeedsNoScript) {
    const ParsedCommandLine parsed = ParseCommandLine({"--version"});
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    EXPECT_TRUE(parsed.commandLine->version);
    EXPECT_FALSE(parsed.commandLine->help);
}

TEST(CommandLine, ReferenceNeedsNoScriptAndTakesNone) {
    const ParsedCommandLine parsed = ParseCommandLine({"--reference"});
    ASSERT_TRUE(parsed.commandLine) << parsed.error;
    EXPECT_TRUE(parsed.commandLine->reference);
    // Dereferenced without a check, relying on a plain script name being accepted, as the first
    // row of AcceptedForms tests.
    EXPECT_FALSE(ParseCommandLine({"a.kvn"}).commandLine->reference);
    EXPECT_EQ(ParseCommandLine({"--reference", "a.kvn"}).error, "--reference takes no script");
}

TEST(CommandLine, UsageGoesToTheErrorStreamWithStatus64) {
    std::ostringstream err;
    // One call both writes the two lines to the given stream and returns the status, so a caller
    // can pass the value straight on as its exit status.
    EXPECT_EQ(ReportWrongUsage(err, "no script named"), 64);
    EXPECT_EQ(err.str(),
              "kolvane-run: no script named\n"
              "usage: kolvane-run [--bare] [--time] [--check] SCRIPT\n");
}

TEST(CommandLine, ExitStatuses) {
    // Compared with literal numbers, so renumbering a constant fails here even if the rest of the
    // program still agrees with itself.
    EXPECT_EQ(kExitEnded, 0);
    EXPECT_EQ(kExitCompileError, 1);
    EXPECT_EQ(kExitRuntimeError, 2);
    EXPECT_EQ(kExitUnreadable, 3);
    EXPECT_EQ(kExitUsage, 64);
}

}  // namespace
}  // namespace kolvane
