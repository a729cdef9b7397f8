// Where kolvane-run gets its script: the named file or standard input, read as a script file,
// and the folders its includes are looked for in.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "util/script_file.h"

namespace kolvane {

// The script and why it could not be read, when it could not.
struct ScriptSource {
    std::optional<ScriptText> script;
    std::string error;
};

// Reads [script] ("-" for [in]) as a script file: by byte-order mark, UTF-8 or the ANSI code
// page. An unreadable file answers its error text instead of raising.
ScriptSource ReadScriptSource(const std::string& script, std::istream& in);

// The include folders of [script], each ending in "/": the script's folder ("" for standard
// input or a bare name, which the working directory already covers), then the program folder.
std::vector<std::u16string> IncludeFolders(const std::string& script);

}  // namespace kolvane
