// `kolvane --help` and `kolvane --version`: answered before the application object exists, so
// they need no display and open no window.
#pragma once

#include <optional>
#include <ostream>

namespace kolvane {

// When the first argument asks for the help or the version, writes it to [out] and returns the
// exit status; otherwise (a script name, or no argument) returns nothing and writes nothing.
std::optional<int> AnswerInformationOption(int argc, char** argv, std::ostream& out);

}  // namespace kolvane
