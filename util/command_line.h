// A command line split into a program and its arguments, with no shell in between.
//
// Scripts written for Windows pass Run one command line; here it becomes the argument vector
// of the started program by the Windows rules, so that no text inside it (";", "$(...)", "|",
// "`", redirections) is ever read as shell syntax.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kolvane {

// The arguments of [line] by the Windows rules: spaces and tabs separate arguments outside
// double quotes; a double quote starts or ends a quoted part (its spaces kept) and is itself
// dropped; 2n backslashes before a double quote give n backslashes and the quote acts as
// above, 2n+1 give n backslashes and a literal double quote; other backslashes are literal.
// A pair of quotes with nothing between them is an empty argument. An empty or blank line
// gives no arguments.
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace kolvane
