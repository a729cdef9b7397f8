// TKolvane: the runner thread — compile, execute, log, dialogs, includes, delays, stop.
#include "runner/kolvane_runner.h"

#include <cstdio>
#include <filesystem>

#include "engine/messages.h"
#include "engine/object_handles.h"
#include "hostlib/per_run/runner_functions.h"
#include "hostlib/regex/reg_exp.h"
#include "runner/run_log.h"
#include "util/charset.h"
#include "util/error.h"
#include "util/memory_reserve.h"
#include "util/script_file.h"
#include "util/stop_request.h"
#include "util/stream.h"

namespace kolvane {

TKolvane::TKolvane(std::u16string source) : source_(std::move(source)) {
    // The transfer notifications feed the run's progress: a store or two each, on the thread
    // that transfers, so that watching a download never slows it.
    onBeginWork_ = [this](THttpGet& sender, THttpGet::WorkMode, std::int64_t) {
        progress_.TransferBegun(sender.Url());
    };
    onWork_ = [this](THttpGet& sender, THttpGet::WorkMode, std::int64_t count) {
        progress_.TransferProgressed(count, sender.ExpectedLength());
    };
    onEndWork_ = [this](THttpGet&, THttpGet::WorkMode) { progress_.TransferEnded(); };
    onRedirectURL_ = [this](THttpGet&, std::u16string& destination) {
        progress_.TransferRedirected(destination);
    };
}

TKolvane::~TKolvane() {
    // The destructor may run on the runner thread only if a host frees the runner from a
    // call-back, which no host does; joining ourselves would dead-lock, so detach then.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();
        } else {
            thread_.join();
        }
    }
    FreeOwnedObjects();
}

void TKolvane::Start() {
    if (thread_.joinable() || ranOnCallingThread_) Raise("EThread", "Thread already started");
    thread_ = std::thread([this] { ThreadMain(); });
}

void TKolvane::RunOnCallingThread() {
    if (thread_.joinable() || ranOnCallingThread_) Raise("EThread", "Thread already started");
    ranOnCallingThread_ = true;
    ThreadMain();
}

void TKolvane::WaitFor() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void TKolvane::Stop() {
    terminated_.store(true, std::memory_order_release);
    {
        // The script is told first, so that a delay woken below finds it stopping and runs
        // no further statement.
        std::lock_guard<std::mutex> lock(scripterMutex_);
        if (globalScripter_ != nullptr) {
            try {
                globalScripter_->Terminate();
            } catch (...) {
                // A failing terminate must not stop the stop request.
            }
        }
    }
    // Breaks a transfer in progress off at once; one that starts later ends at its first
    // progress notification, which finds the runner terminated.
    DisconnectHttpGet();
    // Ends the delay in progress at once, and every later one: the delay's wake-up state
    // lives as long as the runner, so waking never meets a released event.
    delay_.Terminate();
}

std::u16string TKolvane::AbortMessage() const {
    std::lock_guard<std::mutex> lock(scripterMutex_);
    return abortMessage_;
}

std::optional<TKolvane::ErrorLocation> TKolvane::LastErrorLocation() const {
    std::lock_guard<std::mutex> lock(scripterMutex_);
    return errorLocation_;
}

void TKolvane::RecordErrorLocation(std::u16string_view unit, std::u16string_view position,
                                   std::u16string_view message) {
    ErrorLocation location;
    location.unit = unit;
    location.message = message;
    // "line:column"; anything else leaves both unknown.
    const std::string text = TextToUtf8(position);
    int line = 0;
    int column = 0;
    if (std::sscanf(text.c_str(), "%d:%d", &line, &column) == 2 && line > 0 && column > 0) {
        location.line = line;
        location.column = column;
    }
    std::lock_guard<std::mutex> lock(scripterMutex_);
    errorLocation_ = std::move(location);
}

void TKolvane::ThreadMain() {
    progress_.RunStarted();
    try {
        Execute();
    } catch (const std::exception& error) {
        // An error during compilation that is not a compile error (an include that cannot be
        // opened): no log line; the end notification still follows.
        outcome_.store(RunOutcome::kAborted, std::memory_order_release);
        try {
            std::u16string message = Utf8ToText(PlatformErrorOf(error).Message());
            std::lock_guard<std::mutex> lock(scripterMutex_);
            abortMessage_ = std::move(message);
        } catch (...) {
            // No memory even for the message: the outcome alone says how the run ended.
        }
    }
    progress_.RunEnded();
    if (ui_ != nullptr) {
        try {
            ui_->RunEnded();
        } catch (...) {
            // A user interface that is gone cannot take the notification.
        }
    }
    FreeOwnedObjects();
}

void TKolvane::Execute() {
    // Room for the error path when the script uses the memory up, and the log line's text for
    // that case made while there is memory for it.
    InstallMemoryReserveHandler();
    ArmMemoryReserve();
    std::u16string outOfMemory = Utf8ToText(kOutOfMemoryMessage);
    regExp_ = CreateRegExp(u"", u"");
    auto script = std::make_unique<TfsScript>();
    script->extendedCharset_ = true;
    if (onIncludePath_) {
        std::vector<std::u16string> folders;
        onIncludePath_(folders);
        for (std::u16string& folder : folders) script->includePath_.push_back(std::move(folder));
    }
    script->onGetUnit_ = [this](TfsScript* sender, const std::u16string& unitName,
                                std::u16string& unitText) {
        LoadIncludeUnit(sender, unitName, unitText);
    };
    script->SetParent(GlobalUnit());
    RegisterRunnerLibrary(*script, *this);
    // ShowMessage: an information box with an OK button, through the same blocking call as
    // alert's, so the script waits until it is closed.
    script->onShowMessage_ = [this](const std::u16string& text) {
        ShowMsg(Variant::FromText(text), 0, 0);
    };
    script->syntaxType_ = u"js";
    script->SetText(source_);
    TfsScript* const scripter = script.get();
    {
        std::lock_guard<std::mutex> lock(scripterMutex_);
        globalScripter_ = std::move(script);
    }

    // A stop that came before the script was published could not reach it: it ends the run
    // here. One that comes later reaches the script and ends its compilation.
    if (terminated_.load(std::memory_order_acquire)) {
        outcome_.store(RunOutcome::kEnded, std::memory_order_release);
        return;
    }
    const bool compiled = scripter->Compile();
    if (terminated_.load(std::memory_order_acquire)) {
        // Stopped while compiling: the run ends as a stop does, and nothing of it runs.
        outcome_.store(RunOutcome::kEnded, std::memory_order_release);
        return;
    }
    if (!compiled) {
        RecordErrorLocation(scripter->errorUnit_, scripter->errorPos_, scripter->errorMsg_);
        LG(CompileErrorLine(scripter->errorUnit_, scripter->errorMsg_, scripter->errorPos_));
        scripter->Terminate();
        outcome_.store(RunOutcome::kCompileError, std::memory_order_release);
        return;
    }
    if (compileOnly_) {
        outcome_.store(RunOutcome::kEnded, std::memory_order_release);
        return;
    }
    RunOutcome outcome = RunOutcome::kEnded;
    std::u16string failure;
    struct DebugScope {
        TfsDebugger* debugger;
        ~DebugScope() {
            if (debugger != nullptr) debugger->Detach();
        }
    } debugScope{debugger_};
    if (debugger_ != nullptr) debugger_->Attach(*scripter);
    try {
        scripter->Execute();
    } catch (const RunStopped&) {
        // Long built-in work ended by Stop: the run ends as a stop does, without a message.
    } catch (const std::exception& raised) {
        outcome = RunOutcome::kRuntimeError;
        try {
            const Error error = PlatformErrorOf(raised);
            failure = Utf8ToText(error.Message());
            RecordErrorLocation(error.ScriptUnit(), error.ScriptPosition(), failure);
        } catch (...) {
            // Building the message needed memory that the reserve could not give: the only
            // error that leaves none is running out of it.
            failure = std::move(outOfMemory);
        }
    }
    if (outcome == RunOutcome::kRuntimeError) {
        try {
            LG(failure);
        } catch (...) {
            // The line cannot be shown; the outcome still says what happened.
        }
    }
    outcome_.store(outcome, std::memory_order_release);
}

void TKolvane::FreeOwnedObjects() {
    std::unique_ptr<TfsScript> script;
    {
        std::lock_guard<std::mutex> lock(scripterMutex_);
        script = std::move(globalScripter_);
    }
    try {
        script.reset();
    } catch (...) {
    }
    regExp_.reset();
    // Queries before connections: a query uses its connection.
    for (auto* list : {&allQuery_, &allConnection_, &allRegExp_}) {
        while (!list->empty()) {
            try {
                list->back().reset();
            } catch (...) {
            }
            list->pop_back();
        }
    }
    // The HTTP client last: its cookies and connections end with the run.
    FreeHttpGet();
}

void TKolvane::LG(std::u16string_view msg) {
    if (ui_ != nullptr) ui_->Log(msg);
}

int TKolvane::ShowMsg(const Variant& text, int kindCode, int buttonsCode) {
    const std::u16string message = text.ToText();
    if (ui_ == nullptr) return static_cast<int>(MessageButtonsFromCode(buttonsCode).front());
    return ui_->MessageBox(message, kindCode, buttonsCode);
}

Variant TKolvane::ShowInput(const Variant& request) {
    const InputRequest parts = SplitInputRequest(request.ToText());
    if (ui_ == nullptr) return Variant::FromText(parts.defaultText);
    std::optional<std::u16string> answer = ui_->InputBox(parts);
    if (!answer) return Variant::Null();
    return Variant::FromText(std::move(*answer));
}

void TKolvane::WaitDelay(std::int32_t milliseconds) {
    if (milliseconds <= 0) return;
    delay_.Wait(milliseconds);
}

void TKolvane::LoadIncludeUnit(TfsScript* sender, const std::u16string& unitName,
                               std::u16string& unitText) {
    // A name holding a NUL character is refused before any folder is searched for it.
    RefuseNulInFileName(TextToUtf8(unitName), false);
    // The name as it is (relative to the working directory) unless a folder holds the file.
    std::u16string candidate = unitName;
    for (const std::u16string& entry : sender->includePath_) {
        std::u16string path = entry;
        if (!path.empty() && path.back() != u'/') path += u'/';
        path += unitName;
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(TextToUtf8(path)), error)) {
            candidate = path;
            break;
        }
    }
    // Read as the main script is: by its mark or as UTF-8 or ANSI, its lines joined by CR LF.
    // A regular file only: a pipe named as an include would hold the compile beyond a stop.
    unitText = JoinLinesCrLf(ReadScriptFile(TextToUtf8(candidate), FileKinds::Regular).text);
}

void TKolvane::AddQuery(std::unique_ptr<HostObject> object) {
    allQuery_.push_back(std::move(object));
}

void TKolvane::AddConnection(std::unique_ptr<HostObject> object) {
    allConnection_.push_back(std::move(object));
}

void TKolvane::AddRegExp(std::unique_ptr<HostObject> object) {
    allRegExp_.push_back(std::move(object));
}

namespace {

// Takes [object] out of [list] and frees it; false when the list does not hold it. The newest
// first: a script that frees what it just made finds it at once.
bool FreeFromList(std::vector<std::unique_ptr<HostObject>>& list, HostObject& object) {
    for (auto entry = list.rbegin(); entry != list.rend(); ++entry) {
        if (entry->get() == &object) {
            std::unique_ptr<HostObject> freed = std::move(*entry);
            list.erase(std::next(entry).base());
            return true;
        }
    }
    return false;
}

}  // namespace

bool TKolvane::FreeRegExp(HostObject& object) {
    return FreeFromList(allRegExp_, object);
}

bool TKolvane::FreeQuery(HostObject& object) {
    return FreeFromList(allQuery_, object);
}

bool TKolvane::FreeConnection(HostObject& object) {
    return FreeFromList(allConnection_, object);
}

}  // namespace kolvane
