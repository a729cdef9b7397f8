// Parsing kolvane-run's command line.
#include "cli/command_line.h"

namespace kolvane {

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    bool haveScript = false;
    bool optionsEnded = false;
    for (const std::string& argument : arguments) {
        // A lone "-" fails the size test and so passes as the script name; an empty argument does
        // too and is refused below. Once "--" has been seen nothing counts as an option: "-- -x"
        // names the script "-x", and a second "--" would itself be taken as a script name.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument[0] == '-';
        if (isOption) {
            if (argument == "--")
                optionsEnded = true;
            else if (argument == "--bare")
                commandLine.bare = true;
            else if (argument == "--time")
                commandLine.time = true;
            else if (argument == "--check")
                commandLine.check = true;
            else if (argument == "--dap")
                commandLine.dap = true;
            else if (argument == "--help" || argument == "-h")
                commandLine.help = true;
            else if (argument == "--version")
                commandLine.version = true;
            else if (argument == "--reference")
                commandLine.reference = true;
            else
                return {std::nullopt, "unknown option: " + argument};
            continue;
        }
        if (haveScript) return {std::nullopt, "more than one script: " + argument};
        if (argument.empty()) return {std::nullopt, "empty script name"};
        commandLine.script = argument;
        haveScript = true;
    }
    // Only --reference refuses a script; --help, --version and --dap accept one beside them.
    if (commandLine.reference && haveScript) return {std::nullopt, "--reference takes no script"};
    // The modes tested here can do without a script. --bare, --time and --check only modify a run,
    // so "--check" alone ends with this error.
    if (!haveScript && !commandLine.help && !commandLine.version && !commandLine.reference &&
        !commandLine.dap)
        return {std::nullopt, "no script named"};
    return {commandLine, {}};
}

std::string UsageText() {
    return "usage: kolvane-run [--bare] [--time] [--check] SCRIPT\n";
}

int ReportWrongUsage(std::ostream& err, const std::string& error) {
    err << "kolvane-run: " << error << "\n" << UsageText() << std::flush;
    return kExitUsage;
}

}  // namespace kolvane
