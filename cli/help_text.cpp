// kolvane-run's help and version texts. The manual page (data/man/kolvane-run.1.md) says the
// same at more length; a change of an option belongs in both.
#include "cli/help_text.h"

#include "cli/command_line.h"
#include "util/version.h"

namespace kolvane {

std::string HelpText() {
    return UsageText() +
           "       kolvane-run --help | --version | --reference | --dap\n"
           "\n"
           "Runs the Kolvane script SCRIPT (a path, or - for standard input) as the window's\n"
           "Run button does, with the terminal in place of the window. Each log line goes to\n"
           "standard output as \"yyyy-mm-dd hh:mm:ss MESSAGE\"; an error that ends the run is\n"
           "also written to standard error as SCRIPT:LINE:COLUMN: MESSAGE.\n"
           "\n"
           "Options:\n"
           "  --bare       write each log line's message alone, without its time stamp\n"
           "  --time       end the run with the run-time line\n"
           "  --check      compile only: print the compile error when there is one\n"
           "  --           end the options (a script whose name starts with - may follow)\n"
           "  -h, --help   print this help and exit\n"
           "  --version    print the version and exit\n"
           "  --reference  print the reference of every function and class, in Markdown, and "
           "exit\n"
           "  --dap        debug: speak the Debug Adapter Protocol on standard input and output\n"
           "               (an editor's launch request names the script)\n"
           "\n"
           "Message and input boxes are asked on the terminal when standard input is one;\n"
           "otherwise their text goes to standard error, a message box answers its first\n"
           "button and an input box its default text. Ctrl+C stops the run; a second Ctrl+C\n"
           "ends the program.\n"
           "\n"
           "Exit status:\n"
           "  0   the run ended (also when it was stopped)\n"
           "  1   the script did not compile\n"
           "  2   a runtime error ended the run\n"
           "  3   the script could not be read\n"
           "  64  wrong usage\n"
           "\n"
           "Environment:\n"
           "  KOLVANE_CODEPAGE  the code page of narrow text, and of script files without a\n"
           "                    byte-order mark that are not UTF-8: gbk when unset or unknown;\n"
           "                    also utf-8, big5, gb18030, windows-1252, shift_jis and other\n"
           "                    common names\n"
           "  KOLVANE_HOME      the program folder: searched for included scripts after the\n"
           "                    script's own folder, what apppath answers for a script read\n"
           "                    from standard input, and where Save writes a file named\n"
           "                    without a full path (default: the program's folder)\n"
           "  KOLVANE_CA_FILE   a file of CA certificates that HTTPS servers are checked\n"
           "                    against, in place of the system's\n"
           "  HOME              where GetCookie looks for the Firefox profile\n"
           "  TMPDIR            where GetCookie copies a cookie database to read it\n"
           "                    (default /tmp)\n";
}

std::string VersionText() {
    return std::string("kolvane-run ") + ProgramVersion() + "\n";
}

}  // namespace kolvane
