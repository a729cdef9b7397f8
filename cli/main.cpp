// kolvane-run: runs a script as the window's Run button does, with the terminal in place of
// the window. The main thread prepares the global unit, runs the runner itself (the terminal
// takes its log lines, boxes and end notification directly: no call has to wait for another
// thread) and turns the run's outcome into the exit status; Ctrl+C is served by the interrupt
// handler's own thread.
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hostlib/automation/automation_library.h"
#include "cli/command_line.h"
#include "cli/dap_server.h"
#include "cli/error_location_line.h"
#include "cli/help_text.h"
#include "cli/interrupt.h"
#include "cli/script_source.h"
#include "cli/terminal_global_host.h"
#include "cli/terminal_progress_line.h"
#include "cli/terminal_user_interface.h"
#include "engine/script.h"
#include "hostlib/global/global_functions.h"
#include "library/builtin_modules.h"
#include "runner/kolvane_runner.h"
#include "runner/library_reference.h"
#include "runner/run_log.h"
#include "util/charset.h"
#include "util/script_file.h"

namespace {

using kolvane::TKolvane;

// The exit status for how the run ended.
int ExitStatus(TKolvane::RunOutcome outcome) {
    switch (outcome) {
        case TKolvane::RunOutcome::kCompileError:
        case TKolvane::RunOutcome::kAborted:
            return kolvane::kExitCompileError;
        case TKolvane::RunOutcome::kRuntimeError:
            return kolvane::kExitRuntimeError;
        default:
            return kolvane::kExitEnded;
    }
}


int Run(const kolvane::CommandLine& commandLine) {
    kolvane::ScriptSource source = kolvane::ReadScriptSource(commandLine.script, std::cin);
    if (!source.script) {
        std::cerr << "kolvane-run: " << source.error << "\n";
        return kolvane::kExitUnreadable;
    }
    kolvane::AddBuiltInModules();
    kolvane::RegisterAutomationClasses();

    std::uint32_t startTick = 0;
    kolvane::TerminalOptions options;
    options.bare = commandLine.bare;
    options.interactive = kolvane::TerminalUserInterface::StandardInputIsTerminal();
    // Answers are read from the descriptor, so that a stop can end a prompt waiting for one.
    if (options.interactive) options.inputDescriptor = 0;
    if (commandLine.script != kolvane::kStandardInputName) {
        options.scriptFileName = kolvane::Utf8ToText(commandLine.script);
    }
    kolvane::TerminalUserInterface* terminalPtr = nullptr;
    options.onRunEnded = [&] {
        // The window's end notification: the run-time line when asked for.
        if (commandLine.time && !commandLine.check) {
            terminalPtr->Log(
                kolvane::RunTimeLine(kolvane::ElapsedTicks(startTick, kolvane::TickCount())));
        }
    };
    kolvane::TerminalUserInterface terminal(std::cout, std::cerr, std::cin, options);
    terminalPtr = &terminal;
    // The global functions, registered on the global unit as the window registers them.
    kolvane::TerminalGlobalHost globalHost(terminal, commandLine.script);
    kolvane::GlobalFunctions globalFunctions(globalHost);
    globalFunctions.PrepareUnit(*kolvane::GlobalUnit());
    TKolvane runner(kolvane::JoinLinesCrLf(source.script->text));
    runner.SetUserInterface(&terminal);
    globalHost.SetRunner(&runner);
    runner.SetCompileOnly(commandLine.check);
    const std::string scriptName = commandLine.script;
    runner.SetOnIncludePath([scriptName](std::vector<std::u16string>& folders) {
        folders = kolvane::IncludeFolders(scriptName);
    });
    // The transfer's progress on standard error, when that is a terminal.
    std::optional<kolvane::TerminalProgressLine> progressLine;
    if (!commandLine.check && kolvane::TerminalProgressLine::Wanted(STDERR_FILENO)) {
        terminal.SetProgressLine(&progressLine.emplace(runner.Progress(), STDERR_FILENO));
    }
    {
        kolvane::InterruptHandler interrupt([&runner, &terminal] {
            runner.Stop();
            terminal.CancelPrompts();
        });
        startTick = kolvane::TickCount();
        runner.RunOnCallingThread();
    }
    if (progressLine) progressLine->Finish();
    if (runner.Outcome() == TKolvane::RunOutcome::kAborted) {
        std::cerr << "kolvane-run: " << kolvane::TextToUtf8(runner.AbortMessage()) << "\n";
    }
    if (const auto location = runner.LastErrorLocation()) {
        std::cerr << kolvane::ErrorLocationLine(*location, commandLine.script) << "\n";
    }
    return ExitStatus(runner.Outcome());
}

}  // namespace

namespace {

// Gives each closed standard stream /dev/null, so no file the program opens later takes its
// number (a script read from a pipe that a closed standard input's number went to, say).
// Returns whether standard input was open.
bool OpenClosedStandardStreams() {
    bool inputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1) continue;
        if (fd == 0) inputOpen = false;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
    }
    return inputOpen;
}

// Large blocks (downloaded pages, their texts, the lists cut from them) are kept in the heap
// when freed instead of being unmapped, so the next one reuses pages already touched rather
// than faulting in fresh ones: a page fault costs far more than the copy it serves.
void KeepLargeBlocksInTheHeap() {
    ::mallopt(M_MMAP_THRESHOLD, 256 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
    ::mallopt(M_TOP_PAD, 16 << 20);
    // One heap for every thread: the run thread's blocks reuse pages the main thread has touched
    // and freed instead of faulting in a heap of its own (some 10 page faults of every start).
    // The threads of a run seldom allocate at the same moment, and each keeps its own cache of
    // small freed blocks, so they rarely wait for one another.
    ::mallopt(M_ARENA_MAX, 1);
}

}  // namespace

int main(int argc, char** argv) {
    const bool standardInputOpen = OpenClosedStandardStreams();
    KeepLargeBlocksInTheHeap();
    // A file grown past the size limit (ulimit -f) fails its write, which the script sees as an
    // error, instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    std::ios::sync_with_stdio(true);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const kolvane::ParsedCommandLine parsed = kolvane::ParseCommandLine(arguments);
    if (!parsed.commandLine) return kolvane::ReportWrongUsage(std::cerr, parsed.error);
    if (parsed.commandLine->help || parsed.commandLine->version) {
        std::cout << (parsed.commandLine->help ? kolvane::HelpText() : kolvane::VersionText());
        return kolvane::kExitEnded;
    }
    if (parsed.commandLine->reference) {
        std::cout << kolvane::LibraryReferenceMarkdown() << std::flush;
        return kolvane::kExitEnded;
    }
    if (!standardInputOpen && parsed.commandLine->script == kolvane::kStandardInputName) {
        std::cerr << "kolvane-run: Cannot read the script from standard input (it is closed)\n";
        return kolvane::kExitUnreadable;
    }
    int status = 0;
    if (parsed.commandLine->dap) {
        kolvane::AddBuiltInModules();
        kolvane::RegisterAutomationClasses();
        kolvane::DapServer server(std::cin, std::cout);
        status = server.Serve();
    } else {
        status = Run(*parsed.commandLine);
    }
    kolvane::ShutdownGlobalUnit();
    return status;
}
