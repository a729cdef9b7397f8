// The window program's help and version. Only the first argument is looked at, because it is
// the one the window takes as the script to open; a script named like an option is opened as
// ./--help.
#include "app/information_options.h"

#include <string_view>

#include "util/version.h"

namespace kolvane {

namespace {

const char* const kHelpText =
    "usage: kolvane [SCRIPT]\n"
    "       kolvane --help | --version\n"
    "\n"
    "Opens the Kolvane window with SCRIPT in its editor, or kol.kvn of the working directory\n"
    "when no script is named, and runs it at once when autostart.lock lies in the working\n"
    "directory. F9 runs the editor's script; its log lines appear in the log pane.\n"
    "\n"
    "Options:\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "\n"
    "Environment: the variables that change a run (KOLVANE_CODEPAGE, KOLVANE_HOME,\n"
    "KOLVANE_CA_FILE, HOME, TMPDIR) act as kolvane-run --help describes. The File menu's\n"
    "registration of .kvn files writes below XDG_DATA_HOME (~/.local/share when unset) and\n"
    "XDG_CONFIG_HOME (~/.config). The Qt variables apply too (QT_QPA_PLATFORM, ...).\n";

}  // namespace

std::optional<int> AnswerInformationOption(int argc, char** argv, std::ostream& out) {
    if (argc < 2) return std::nullopt;
    const std::string_view first = argv[1];
    if (first == "--help" || first == "-h") {
        out << kHelpText;
    } else if (first == "--version") {
        out << "kolvane " << ProgramVersion() << "\n";
    } else {
        return std::nullopt;
    }
    out.flush();
    return out ? 0 : 1;
}

}  // namespace kolvane
