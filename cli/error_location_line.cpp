// The error line of a run that ended in an error.
#include "cli/error_location_line.h"

#include "util/charset.h"

namespace kolvane {

std::string ErrorLocationLine(const TKolvane::ErrorLocation& location,
                              const std::string& scriptName) {
    std::string line = location.unit.empty() ? scriptName : TextToUtf8(location.unit);
    if (location.line > 0) {
        line += ":" + std::to_string(location.line) + ":" + std::to_string(location.column);
    }
    line += ": ";
    for (const char c : TextToUtf8(location.message)) line += c == '\r' || c == '\n' ? ' ' : c;
    return line;
}

}  // namespace kolvane
