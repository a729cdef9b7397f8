// Splitting a command line into arguments by the Windows rules.
#include "util/command_line.h"

namespace kolvane {

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    std::string current;
    // Whether an argument has begun: a pair of quotes alone still makes an (empty) argument.
    bool started = false;
    bool quoted = false;
    std::size_t at = 0;
    while (at < line.size()) {
        const char c = line[at];
        if (c == '\\') {
            std::size_t count = 0;
            while (at < line.size() && line[at] == '\\') {
                ++count;
                ++at;
            }
            started = true;
            if (at < line.size() && line[at] == '"') {
                current.append(count / 2, '\\');
                if (count % 2 == 1) {
                    current += '"';
                    ++at;
                }
                // An even count leaves the quote to the next turn, where it opens or closes.
            } else {
                current.append(count, '\\');
            }
            continue;
        }
        if (c == '"') {
            quoted = !quoted;
            started = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (started) arguments.push_back(std::move(current));
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
        ++at;
    }
    if (started) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace kolvane
