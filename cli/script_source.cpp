// Reading kolvane-run's script and finding its include folders.
#include "cli/script_source.h"

#include <iterator>

#include "cli/command_line.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/text_helpers.h"

namespace kolvane {

ScriptSource ReadScriptSource(const std::string& script, std::istream& in) {
    if (script == kStandardInputName) {
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (in.bad()) return {std::nullopt, "Cannot read the script from standard input"};
        return {DecodeScriptBytes(bytes), {}};
    }
    try {
        return {ReadScriptFile(script), {}};
    } catch (const Error& error) {
        return {std::nullopt, error.Message()};
    }
}

std::vector<std::u16string> IncludeFolders(const std::string& script) {
    std::u16string scriptFolder;
    if (script != kStandardInputName) {
        const size_t slash = script.rfind('/');
        if (slash != std::string::npos) scriptFolder = Utf8ToText(script.substr(0, slash + 1));
    }
    return {scriptFolder, ProgramFolder() + u"/"};
}

}  // namespace kolvane
