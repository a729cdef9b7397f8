// The standard output of a shell command, for tests that cross-check with a real tool.
#pragma once

#include <cstdio>
#include <string>

namespace kolvane::testing {

inline std::string CommandOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, count);
    pclose(pipe);
    return output;
}

}  // namespace kolvane::testing
