// The global functions on processes: the process list read from /proc, the processor load, and
// starting programs (opened detached through xdg-open, or started directly and waited for).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "hostlib/global/global_handlers.h"
#include "library/sys_functions.h"
#include "util/charset.h"
#include "util/command_line.h"
#include "util/cpu_probe.h"
#include "util/stream.h"

extern char** environ;

namespace kolvane {

namespace {

// One process of the snapshot: the four fields of its record.
struct ProcessRecord {
    std::u16string name;
    std::u16string record;
};

// The first line of a small /proc file, without its line end; empty when it cannot be read.
std::string FirstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The resident set (VmRSS) of process [pid] in KiB; 0 when it has none or cannot be read.
std::string ResidentKiB(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) != 0) continue;
        const std::size_t start = line.find_first_of("0123456789");
        if (start == std::string::npos) break;
        return line.substr(start, line.find_first_not_of("0123456789", start) - start);
    }
    return "0";
}

// The path of process [pid]'s program; empty when the system will not tell.
std::string ProgramPath(const std::string& pid) {
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(("/proc/" + pid + "/exe").c_str(), path.data(), path.size());
    if (length <= 0) return {};
    path.resize(static_cast<std::size_t>(length));
    return path;
}

// The process snapshot in the order /proc lists the processes, after the idle process 0 that
// the records have always begun with. A process that ends while it is read is left out.
std::vector<ProcessRecord> ProcessSnapshot() {
    std::vector<ProcessRecord> processes;
    processes.push_back(
        {u"System Idle Process", u"0||System Idle Process||0||System Idle Process"});
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return processes;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string name = FirstLine("/proc/" + pid + "/comm");
        if (name.empty()) continue;
        const std::string memory = ResidentKiB(pid);
        std::u16string path = Utf8ToText(ProgramPath(pid));
        if (path.empty()) path = Utf8ToText(name);
        // The module path field holds at most 260 characters.
        if (path.size() > 260) path.resize(260);
        ProcessRecord process{Utf8ToText(name), {}};
        process.record =
            Utf8ToText(pid) + u"||" + process.name + u"||" + Utf8ToText(memory) + u"||" + path;
        processes.push_back(std::move(process));
    }
    ::closedir(proc);
    return processes;
}

// Starts the program [arguments][0] (looked up in PATH when it holds no "/") with [arguments]
// in a session of its own, away from the program's terminal (a Ctrl+C there stops the run, not
// the program), with standard input and output on /dev/null and the signals reset; the child's
// id, or -1 when it could not be started.
pid_t StartProgram(std::vector<std::string> arguments) {
    if (arguments.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The runner thread's blocked signals and the program's own handlers are not the child's.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int number : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD})
        sigaddset(&defaults, number);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    if (::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ) != 0)
        child = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

void WaitForChild(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// [text] in single quotes for the shell.
std::string ShellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

// The processes whose lower-cased name holds the lower-cased TaskString (include true) or does
// not (include false); every process for an empty TaskString.
Variant GlobalGetTaskList(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string wanted = LowerCaseText(caller.ParamValues(0).ToText());
    const bool include = caller.ParamValues(1).ToBoolean();
    std::vector<Variant> kept;
    for (const ProcessRecord& process : ProcessSnapshot()) {
        if (!wanted.empty()) {
            const bool found = LowerCaseText(process.name).find(wanted) != std::u16string::npos;
            if (found != include) continue;
        }
        kept.push_back(Variant::FromText(process.record));
    }
    return Variant::MakeArray(std::span<const Variant>(kept));
}

// Whether some whole record (id, name, memory, path) holds TaskString, ignoring case.
Variant GlobalGetTaskExists(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::u16string wanted = LowerCaseText(caller.ParamValues(0).ToText());
    if (wanted.empty()) return Variant::FromBoolean(false);
    for (const ProcessRecord& process : ProcessSnapshot()) {
        if (LowerCaseText(process.record).find(wanted) != std::u16string::npos)
            return Variant::FromBoolean(true);
    }
    return Variant::FromBoolean(false);
}

// The total processor usage since the previous sample, in percent.
Variant GlobalGetCpuUsage(void*, std::int32_t, TfsMethodHelper&) {
    CpuSample();
    return Variant::FromDouble(CpuUsage(CpuCount() - 1) * 100.0);
}

// waitover false: the path goes to xdg-open and the call returns at once, reporting nothing.
// waitover true: the path is a command line, split into a program and its arguments by the
// Windows rules (SplitCommandLine) and started directly, with no shell: text from a page can
// never run as shell syntax. A script that wants a shell starts one itself:
// Run('/bin/sh -c "..."', true). The program's output is discarded and it is waited for,
// however long it takes; a stop request does not cut the wait short. Neither form reports the
// outcome. A line holding a NUL character starts nothing: its arguments would be cut short.
Variant GlobalRun(void*, std::int32_t, TfsMethodHelper& caller) {
    const std::string path = TextToUtf8(caller.ParamValues(0).ToText());
    const bool waitOver = caller.ParamValues(1).ToBoolean();
    if (!IsUsableFileName(path)) return Variant::Empty();
    if (waitOver) {
        const pid_t child = StartProgram(SplitCommandLine(path));
        if (child > 0) WaitForChild(child);
    } else {
        // The shell leaves xdg-open running in the background and ends at once, so nothing
        // is left for this program to wait for. The path reaches it single-quoted, as one word.
        const pid_t child =
            StartProgram({"/bin/sh", "-c", "xdg-open " + ShellQuoted(path) + " &"});
        if (child > 0) WaitForChild(child);
    }
    return Variant::Empty();
}

}  // namespace kolvane
