// The command line of kolvane-run and its exit statuses.
//
//   kolvane-run [--bare] [--time] [--check] SCRIPT
//   kolvane-run --dap
//
// SCRIPT is a path, or "-" for standard input. Wrong usage prints the usage on standard error
// and ends with kExitUsage.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kolvane {

// Exit statuses of kolvane-run.
inline constexpr int kExitEnded = 0;         // the run ended, also by a stop
inline constexpr int kExitCompileError = 1;  // the script did not compile
inline constexpr int kExitRuntimeError = 2;  // an error ended the run
inline constexpr int kExitUnreadable = 3;    // the script could not be read
inline constexpr int kExitUsage = 64;        // wrong usage

// The script name that stands for standard input.
inline constexpr const char* kStandardInputName = "-";

struct CommandLine {
    bool bare = false;   // log lines without their time stamp
    bool time = false;   // end the run with the run-time line
    bool check = false;  // compile only
    bool help = false;   // --help: print the help and end
    bool version = false;  // --version: print the version and end
    bool reference = false;  // --reference: print the library reference (Markdown) and end
    bool dap = false;    // --dap: serve the Debug Adapter Protocol on standard input and output
    std::string script;  // a path, or "-"
};

// The outcome of parsing: the command line, or what is wrong with it.
struct ParsedCommandLine {
    std::optional<CommandLine> commandLine;
    std::string error;
};

// Parses the arguments after the program name. "--" ends the options, so that a script whose
// name starts with "-" can be named.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage line, with its newline (the help text is in cli/help_text.h).
std::string UsageText();

// Writes [error] and the usage to [err] and returns kExitUsage.
int ReportWrongUsage(std::ostream& err, const std::string& error);

}  // namespace kolvane
