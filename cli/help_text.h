// What kolvane-run --help and --version print.
#pragma once

#include <string>

namespace kolvane {

// The help: the usage, each option, how boxes and Ctrl+C behave, the exit statuses and the
// environment variables the program reads.
std::string HelpText();

// "kolvane-run VERSION" and a newline.
std::string VersionText();

}  // namespace kolvane
