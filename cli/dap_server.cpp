// DapServer: framing, the requests of a debugging session, and the run's events.
#include "cli/dap_server.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "cli/command_line.h"
#include "cli/error_location_line.h"
#include "cli/script_source.h"
#include "hostlib/global/global_functions.h"
#include "hostlib/global/global_host.h"
#include "runner/kolvane_runner.h"
#include "runner/user_interface.h"
#include "util/charset.h"

namespace kolvane {

using nlohmann::json;

namespace {

// Variable references: the expandable values of the debugger below kLocalsBase, a frame's
// locals at kLocalsBase + frame, the globals at kGlobals.
constexpr int kLocalsBase = 1000000;
// The three ranges must not overlap: frame 2 has its locals at 1000002, and a reference the
// debugger hands out has to stay below 1000000 to be told from a frame's locals.
constexpr int kGlobals = 2000000;

// Gives the protocol's word for a stop. The return after the switch answers for a value that
// matches none of the cases.
const char* ReasonName(DebugStopReason reason) {
    switch (reason) {
        case DebugStopReason::Breakpoint:
            return "breakpoint";
        case DebugStopReason::Step:
            return "step";
        case DebugStopReason::Pause:
            return "pause";
        case DebugStopReason::Entry:
            return "entry";
    }
    return "pause";
}

// The debugger's reference goes out unchanged, and the client sends it back in a variables request
// to expand the value. In the protocol a reference of 0 marks a value without children.
json VariableOf(const DebugValue& value) {
    return {{"name", TextToUtf8(value.name)},
            {"value", TextToUtf8(value.value)},
            {"type", TextToUtf8(value.type)},
            {"variablesReference", value.reference}};
}

}  // namespace

// Log lines become output events; boxes are answered as kolvane-run answers them without a
// terminal (the first button, the default text), their text shown on the console.
class DapServer::UserInterfaceAdapter final : public UserInterface {
  public:
    explicit UserInterfaceAdapter(DapServer& server) : server_(server) {}
    void Log(std::u16string_view message) override {
        server_.SendEvent("output", {{"category", "stdout"}, {"output", TextToUtf8(message) + "\n"}});
    }
    // Nobody is asked, so the run does not wait here. The list of buttons decoded from the code
    // must hold at least one entry, since its front is the answer.
    int MessageBox(std::u16string_view text, int, int buttonsCode) override {
        server_.SendEvent("output", {{"category", "console"}, {"output", TextToUtf8(text) + "\n"}});
        return static_cast<int>(MessageButtonsFromCode(buttonsCode).front());
    }
    std::optional<std::u16string> InputBox(const InputRequest& request) override {
        server_.SendEvent("output",
                          {{"category", "console"}, {"output", TextToUtf8(request.prompt) + "\n"}});
        return request.defaultText;
    }
    // Passes the end of the run on to the server, which turns it into the closing events.
    void RunEnded() override { server_.RunEnded(); }
    std::u16string EditorFileName() override { return Utf8ToText(server_.program_); }
    // The session ends by the client's requests or the end of the input, so a request to close has
    // no effect here.
    void RequestClose() override {}

  private:
    DapServer& server_;
};

class DapServer::GlobalHostAdapter final : public GlobalHost {
  public:
    explicit GlobalHostAdapter(DapServer& server) : server_(server) {}
    std::u16string EditorFileName() override { return Utf8ToText(server_.program_); }
    // Asks the run to stop without waiting for it, and leaves the server reading requests, so the
    // client still gets the closing events and can disconnect.
    void StopRunAndClose() override {
        if (server_.runner_ != nullptr) server_.runner_->Stop();
    }

  private:
    DapServer& server_;
};

// Registering as the listener is what makes the debugger's stops arrive in Paused.
DapServer::DapServer(std::istream& in, std::ostream& out) : in_(in), out_(out) {
    debugger_.SetListener(this);
}

// The adapters and the debugger refer to this object, so the run has to be over before any member
// is destroyed.
DapServer::~DapServer() { StopRun(); }

// --- Framing ---------------------------------------------------------------------------------

bool DapServer::ReadMessage(json& message) {
    // Reads header lines up to the blank line that ends them, then exactly the announced number of
    // bytes. The length is kept across lines because other headers may stand before or after it.
    std::size_t length = 0;
    bool haveLength = false;
    std::string line;
    while (std::getline(in_, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) {
            // A blank line before any length belongs to no frame and is skipped.
            if (!haveLength) continue;
            std::string body(length, '\0');
            // A short read means the input ended inside a body, which ends the session like a
            // regular end of input.
            if (!in_.read(body.data(), static_cast<std::streamsize>(length))) return false;
            // With exceptions turned off, text that is not JSON yields a discarded value, reported
            // as false.
            message = json::parse(body, nullptr, false);
            return !message.is_discarded();
        }
        constexpr std::string_view kHeader = "Content-Length:";
        // Headers with another name are passed over. The comparison is case-sensitive and copes
        // with lines shorter than the name.
        if (line.compare(0, kHeader.size(), kHeader) == 0) {
            char* end = nullptr;
            const std::string digits = line.substr(kHeader.size());
            // strtoul skips the space after the colon, so " 119" gives 119. If it consumed nothing
            // there is no number, and without a length the start of the next frame cannot be
            // found.
            length = std::strtoul(digits.c_str(), &end, 10);
            haveLength = end != digits.c_str();
            if (!haveLength) return false;
        }
    }
    return false;
}

void DapServer::Send(json message) {
    // The reading thread and the run thread both send. Holding the lock over numbering and writing
    // keeps frames from mixing and makes the sequence numbers rise in the order of output.
    std::lock_guard lock(outMutex_);
    message["seq"] = ++sequence_;
    // Bytes that are not valid UTF-8 are replaced; by default dump would throw on them. The length
    // is taken from the serialized text because the header counts bytes, not characters.
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    out_ << "Content-Length: " << body.size() << "\r\n\r\n" << body << std::flush;
}

// The request's own number and command are echoed so that the client can match the answer. A null
// body and an empty message are left out of the response altogether.
void DapServer::Respond(const json& request, bool success, json body,
                        const std::string& message) {
    json response = {{"type", "response"},
                     {"request_seq", request.value("seq", 0)},
                     {"command", request.value("command", "")},
                     {"success", success}};
    if (!body.is_null()) response["body"] = std::move(body);
    if (!message.empty()) response["message"] = message;
    Send(std::move(response));
}

void DapServer::SendEvent(const std::string& event, json body) {
    json message = {{"type", "event"}, {"event", event}};
    if (!body.is_null()) message["body"] = std::move(body);
    Send(std::move(message));
}

// --- The session -------------------------------------------------------------------------------

int DapServer::Serve() {
    json request;
    while (ReadMessage(request)) {
        // Responses and events from the client are ignored, as this server sends no requests of
        // its own.
        if (request.value("type", "") != "request") continue;
        if (!Handle(request)) break;
    }
    // The input may end without a disconnect. Waiting for the run first also matters for the
    // status, because RunEnded sets exitCode_ on the run thread.
    StopRun();
    return exitCode_;
}

void DapServer::StopRun() {
    // Nothing was launched. The runner is kept once made, so this function can run several times
    // in a session: for terminate, for disconnect, at the end of Serve and in the destructor.
    if (runner_ == nullptr) return;
    runner_->Stop();
    runner_->WaitFor();
}

bool DapServer::Handle(const json& request) {
    const std::string command = request.value("command", "");
    const json arguments = request.value("arguments", json::object());
    if (command == "initialize") {
        Respond(request, true,
                {{"supportsConfigurationDoneRequest", true},
                 {"supportsConditionalBreakpoints", true},
                 {"supportsHitConditionalBreakpoints", true},
                 {"supportsEvaluateForHovers", true}});
        // This event must follow the response: it tells the client that it may now send its
        // breakpoints, which it concludes with configurationDone.
        SendEvent("initialized", nullptr);
    } else if (command == "launch") {
        // Launch answers a failure itself, with its reason, so only success is answered here. The
        // script does not run yet.
        if (Launch(request)) Respond(request, true);
    } else if (command == "setBreakpoints") {
        Respond(request, true, SetBreakpoints(arguments));
    } else if (command == "setExceptionBreakpoints") {
        // No exception filters are offered, so a client's request sets none.
        Respond(request, true, {{"breakpoints", json::array()}});
    } else if (command == "configurationDone") {
        Respond(request, true);
        // Starting is held back until now so that breakpoints are in place before the first
        // statement. started_ keeps a repeated configurationDone from starting the runner twice.
        if (runner_ != nullptr && !started_) {
            started_ = true;
            runner_->Start();
        }
    } else if (command == "threads") {
        Respond(request, true, {{"threads", json::array({{{"id", 1}, {"name", "run"}}})}});
    } else if (command == "stackTrace") {
        json frames = StackTrace();
        // The count is taken first because the frames are moved into the response.
        const std::size_t total = frames.size();
        Respond(request, true, {{"stackFrames", std::move(frames)}, {"totalFrames", total}});
    } else if (command == "scopes") {
        // The frame id is the index StackTrace assigned; adding it to the base lets Variables
        // recover the frame from the reference alone.
        const int frame = arguments.value("frameId", 0);
        Respond(request, true,
                {{"scopes", json::array({{{"name", "Locals"},
                                          {"variablesReference", kLocalsBase + frame},
                                          {"expensive", false}},
                                         {{"name", "Globals"},
                                          {"variablesReference", kGlobals},
                                          {"expensive", false}}})}});
    } else if (command == "variables") {
        Respond(request, true, {{"variables", Variables(arguments.value("variablesReference", 0))}});
    } else if (command == "evaluate") {
        // Without a frameId the expression is evaluated in frame 0, the first one of the stack
        // trace.
        const DebugEvaluation result = debugger_.Evaluate(
            arguments.value("frameId", 0), Utf8ToText(arguments.value("expression", "")));
        if (result.ok) {
            Respond(request, true,
                    {{"result", TextToUtf8(result.value.value)},
                     {"type", TextToUtf8(result.value.type)},
                     {"variablesReference", result.value.reference}});
        } else {
            Respond(request, false, nullptr, TextToUtf8(result.error));
        }
    } else if (command == "continue") {
        debugger_.Continue();
        Respond(request, true, {{"allThreadsContinued", true}});
    } else if (command == "next") {
        // The response only acknowledges the step. Where it ends is reported by a later stopped
        // event from the run thread.
        debugger_.StepOver();
        Respond(request, true);
    } else if (command == "stepIn") {
        debugger_.StepInto();
        Respond(request, true);
    } else if (command == "stepOut") {
        debugger_.StepOut();
        Respond(request, true);
    } else if (command == "pause") {
        debugger_.Pause();
        Respond(request, true);
    } else if (command == "disconnect" || command == "terminate") {
        StopRun();
        Respond(request, true);
        // After terminate the loop goes on reading, so the client's closing disconnect is still
        // answered; disconnect itself ends the session.
        return command == "terminate";
    } else {
        Respond(request, false, nullptr, "Unsupported request: " + command);
    }
    return true;
}

bool DapServer::Launch(const json& request) {
    const json arguments = request.value("arguments", json::object());
    const std::string program = arguments.value("program", "");
    // One session runs one script: runner_ is never cleared, so a second launch is refused even
    // after the run has ended.
    if (runner_ != nullptr) {
        Respond(request, false, nullptr, "A script was launched already");
        return false;
    }
    ScriptSource source = ReadScriptSource(program, in_);
    if (program.empty() || program == kStandardInputName || !source.script) {
        Respond(request, false, nullptr,
                program.empty() || program == kStandardInputName ? "No program to launch"
                                                                 : source.error);
        return false;
    }
    std::error_code error;
    // The normalized absolute form is what UnitOfPath compares with, so "/a/b/../s.js" is stored
    // as "/a/s.js" and matches a breakpoint sent for either spelling.
    program_ = std::filesystem::absolute(program, error).lexically_normal().string();
    // The runner is given a bare pointer to the user interface, so that object must outlive it.
    // The members are declared in this order, which destroys the runner first.
    ui_ = std::make_unique<UserInterfaceAdapter>(*this);
    globalHost_ = std::make_unique<GlobalHostAdapter>(*this);
    globalFunctions_ = std::make_unique<GlobalFunctions>(*globalHost_);
    globalFunctions_->PrepareUnit(*GlobalUnit());
    runner_ = std::make_unique<TKolvane>(JoinLinesCrLf(source.script->text));
    runner_->SetUserInterface(ui_.get());
    // The callback captures a copy of the path and so does not depend on the server's member.
    const std::string folderOf = program_;
    runner_->SetOnIncludePath([folderOf](std::vector<std::u16string>& folders) {
        folders = IncludeFolders(folderOf);
    });
    debugger_.SetStopOnEntry(arguments.value("stopOnEntry", false));
    // With noDebug the debugger is never attached to the runner, so breakpoints and stopOnEntry
    // have no effect on the run.
    if (!arguments.value("noDebug", false)) runner_->SetDebugger(&debugger_);
    return true;
}

json DapServer::SetBreakpoints(const json& arguments) {
    const json sourceJson = arguments.value("source", json::object());
    const std::u16string unit = UnitOfPath(sourceJson.value("path", sourceJson.value("name", "")));
    // The protocol sends the complete list for a source each time, so the old set is dropped
    // first; an empty list therefore removes them all. Breakpoints of other units stay.
    debugger_.ClearBreakpoints(unit);
    json verified = json::array();
    for (const json& breakpoint : arguments.value("breakpoints", json::array())) {
        DebugBreakpoint set;
        set.unit = unit;
        set.line = breakpoint.value("line", 0);
        set.condition = Utf8ToText(breakpoint.value("condition", ""));
        // A hit condition is the number of hits from which the breakpoint stops.
        const std::string hits = breakpoint.value("hitCondition", "");
        // Leading operators and spaces are skipped: ">= 5" and "5" both give 5, and text without a
        // digit gives 0.
        const std::size_t digits = hits.find_first_of("0123456789");
        set.hitCount = digits == std::string::npos ? 0 : std::atoi(hits.c_str() + digits);
        debugger_.SetBreakpoint(set);
        // The entries stand in the order of the request, which is how the client matches them to
        // its breakpoints.
        verified.push_back({{"verified", true}, {"line", set.line}});
    }
    return {{"breakpoints", std::move(verified)}};
}

json DapServer::StackTrace() {
    json frames = json::array();
    int id = 0;
    for (const DebugFrame& frame : debugger_.CallStack()) {
        // The ids count from 0 in the order of the debugger's call stack. A frame without a
        // function name is the script's main code.
        frames.push_back({{"id", id++},
                          {"name", frame.function.empty() ? std::string("(main)")
                                                          : TextToUtf8(frame.function)},
                          {"line", frame.position.line},
                          {"column", frame.position.column},
                          {"source", SourceOfUnit(frame.position.unit)}});
    }
    return frames;
}

json DapServer::Variables(int reference) {
    std::vector<DebugValue> values;
    // The globals have to be tested first, because their number also lies above kLocalsBase and
    // would otherwise be read as frame 1000000.
    if (reference == kGlobals) {
        values = debugger_.Globals();
    } else if (reference >= kLocalsBase) {
        values = debugger_.Locals(reference - kLocalsBase);
    } else {
        values = debugger_.Children(reference);
    }
    json variables = json::array();
    for (const DebugValue& value : values) variables.push_back(VariableOf(value));
    return variables;
}

// Only the file name survives for an included unit, so "/p/lib/util.js" becomes "util.js", and
// included files of the same name in different folders share one unit.
std::u16string DapServer::UnitOfPath(const std::string& path) const {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error).lexically_normal();
    if (full.string() == program_) return u"";
    // An included unit is named by its file name (the include folders start with the
    // script's own folder).
    return Utf8ToText(full.filename().string());
}

json DapServer::SourceOfUnit(const std::u16string& unit) const {
    if (unit.empty()) {
        return {{"name", std::filesystem::path(program_).filename().string()}, {"path", program_}};
    }
    const std::string name = TextToUtf8(unit);
    // The folders are tried in order and the first that holds the file wins. If none does, the
    // client gets the name without a path.
    for (const std::u16string& folder : IncludeFolders(program_)) {
        const std::filesystem::path candidate = std::filesystem::path(TextToUtf8(folder)) / name;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error)) {
            return {{"name", name}, {"path", candidate.lexically_normal().string()}};
        }
    }
    return {{"name", name}};
}

// --- Events from the run thread ------------------------------------------------------------------

void DapServer::Paused(DebugStopReason reason, const DebugPosition&) {
    // The position is not sent; the client asks for it with stackTrace after this event.
    SendEvent("stopped",
              {{"reason", ReasonName(reason)}, {"threadId", 1}, {"allThreadsStopped", true}});
}

// Runs on the run thread. The outcome is turned into the status that Serve returns, and a run that
// ended by a stop falls under the default.
void DapServer::RunEnded() {
    switch (runner_->Outcome()) {
        case TKolvane::RunOutcome::kCompileError:
        case TKolvane::RunOutcome::kAborted:
            exitCode_ = kExitCompileError;
            break;
        case TKolvane::RunOutcome::kRuntimeError:
            exitCode_ = kExitRuntimeError;
            break;
        default:
            exitCode_ = kExitEnded;
    }
    // The error that ended the run, located as kolvane-run writes it on standard error.
    if (const auto location = runner_->LastErrorLocation()) {
        SendEvent("output", {{"category", "stderr"},
                             {"output", ErrorLocationLine(*location, program_) + "\n"}});
    }
    // These come after the error text so that the client has it before it closes the session. The
    // server itself keeps serving until the client disconnects or the input ends.
    SendEvent("exited", {{"exitCode", exitCode_}});
    SendEvent("terminated", nullptr);
}

}  // namespace kolvane
