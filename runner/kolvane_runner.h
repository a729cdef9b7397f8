// TKolvane: the runner thread that compiles and executes one script.
//
// The runner builds a private script object under the engine's global unit, registers the
// runner-side library on it, compiles and executes the script text it was given, and sends its
// log lines, dialogs and end notification to the user interface through a blocking interface.
// Stop may be called from any thread at any moment: it ends a delay at once, sets the script
// object's termination flags and marks the runner terminated, which transfers poll.
//
// Lifetime: the creator owns the TKolvane object and Start()s it once. After the end
// notification the runner thread itself frees what the run owned (the script object, the
// default regular-expression object, then the script's queries, connections and
// regular-expression objects, each list last to first, then the HTTP client). The object's
// shell (thread handle, flags) stays valid until the creator destroys it, which joins the
// thread first, so a Stop that comes late never meets freed memory.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/debugger.h"
#include "engine/script.h"
#include "engine/variant.h"
#include "hostlib/http/http_thread.h"
#include "hostlib/per_run/run_services.h"
#include "runner/delay.h"
#include "runner/run_progress.h"
#include "runner/user_interface.h"

namespace kolvane {

class HostObject;

class TKolvane final : public RunServices, public THttpThread {
  public:
    // Fills the list of include folders (the window's or kolvane-run's handler).
    using TOnIncludePath = std::function<void(std::vector<std::u16string>& s)>;

    // How the run ended, for hosts that report it (kolvane-run's exit status).
    enum class RunOutcome {
        kNotFinished,   // the thread body has not returned yet
        kEnded,         // the script ran to its end, or was stopped
        kCompileError,  // the compile failed; the compile-error line was logged
        kRuntimeError,  // an error ended the execution; its message was logged
        kAborted,       // an error during compilation that is not a compile error (no log line)
    };

    // A runner for [source] that has not started. The creator sets the user interface and the
    // include-folder handler, then calls Start.
    explicit TKolvane(std::u16string source);
    // Joins the thread (when started), then frees whatever the run still owns.
    ~TKolvane();
    TKolvane(const TKolvane&) = delete;
    TKolvane& operator=(const TKolvane&) = delete;

    // The user interface that takes log lines, dialogs and the end notification; every call
    // blocks until it has been handled. Without one, log lines are dropped, boxes answer their
    // first button or default, and the end notification goes nowhere.
    void SetUserInterface(UserInterface* ui) { ui_ = ui; }
    // The handler that supplies the include folders, appended after the empty entry.
    void SetOnIncludePath(TOnIncludePath handler) { onIncludePath_ = std::move(handler); }
    // Compile only: no execution (kolvane-run --check).
    void SetCompileOnly(bool compileOnly) { compileOnly_ = compileOnly; }
    // Runs the script under [debugger] (engine/debugger.h): attached once it has compiled,
    // detached when its execution ends. Before Start.
    void SetDebugger(TfsDebugger* debugger) { debugger_ = debugger; }

    // Starts the thread. Once only.
    void Start();
    // Runs on the calling thread what Start runs on a thread of its own, returning after the
    // end notification and the freeing; Stop may still come from any other thread. Once only,
    // and not together with Start. For a host whose user interface may be called from the
    // runner's thread (kolvane-run): no thread is started and no call waits for another one.
    void RunOnCallingThread();
    // Waits until the thread has ended (its work, the end notification and the freeing).
    void WaitFor();
    // Asks the run to end; callable from any thread, also the runner's own. Does not wait.
    void Stop() override;

    // Whether Stop has been called (polled by delays and by the HTTP client's progress hooks).
    bool Terminated() const override { return terminated_.load(std::memory_order_acquire); }
    // How far the run has got (its start, the transfer in progress), for a user interface to
    // poll while the run lasts; valid as long as the runner object.
    const RunProgress& Progress() const { return progress_; }
    // How the run ended (kNotFinished until the thread body has returned).
    RunOutcome Outcome() const { return outcome_.load(std::memory_order_acquire); }
    // The message of an error that aborted the compilation (RunOutcome::kAborted).
    std::u16string AbortMessage() const;

    // Where a compile error or a runtime error of the run was found: the unit ("" for the main
    // script), the 1-based line and column (0 when unknown) and the error's message.
    struct ErrorLocation {
        std::u16string unit;
        int line = 0;
        int column = 0;
        std::u16string message;
    };
    // The location of the error that ended the run; nothing when it ended without one. Set
    // before the end notification.
    std::optional<ErrorLocation> LastErrorLocation() const;

    // --- Runner thread only: the services the runner-side library calls ---------------------

    // Writes one log line through the user interface.
    void LG(std::u16string_view msg) override;
    // Shows a message box; [kindCode] and [buttonsCode] are alert's codes. Returns the result.
    int ShowMsg(const Variant& text, int kindCode, int buttonsCode) override;
    // Shows an input box for [request] (title, prompt and default joined by U+0000); the
    // entered text, or Null after Cancel.
    Variant ShowInput(const Variant& request) override;
    // Waits [milliseconds]; ends at once when the run is stopped.
    void WaitDelay(std::int32_t milliseconds) override;
    // The handler of the script object's OnGetUnit: finds [unitName] along the include folders
    // and reads it as ANSI text, without byte-order-mark detection.
    void LoadIncludeUnit(TfsScript* sender, const std::u16string& unitName,
                         std::u16string& unitText);
    // Takes ownership of an object the script created (a query, connection or
    // regular-expression object); it is freed with the run unless released first.
    void AddQuery(std::unique_ptr<HostObject> object) override;
    void AddConnection(std::unique_ptr<HostObject> object) override;
    void AddRegExp(std::unique_ptr<HostObject> object) override;
    // Frees [object] when the script's list holds it (false otherwise).
    bool FreeRegExp(HostObject& object) override;
    bool FreeQuery(HostObject& object) override;
    bool FreeConnection(HostObject& object) override;
    // The default regular-expression object (_RegExp), made when the thread body starts.
    HostObject* DefaultRegExp() const override { return regExp_.get(); }
    // The runner's script object while the run lasts (nullptr before and after).
    TfsScript* GlobalScripter() const override { return globalScripter_.get(); }
    // The HTTP base this runner derives from: the client the script's downloads go through.
    THttpThread& HttpThread() override { return *this; }

  private:
    // The thread body, then the end notification and the freeing of what the run owned.
    void ThreadMain();
    void Execute();
    void FreeOwnedObjects();
    // Keeps where the error that ends the run was found ([position] is "line:column").
    void RecordErrorLocation(std::u16string_view unit, std::u16string_view position,
                             std::u16string_view message);

    const std::u16string source_;
    UserInterface* ui_ = nullptr;
    TOnIncludePath onIncludePath_;
    bool compileOnly_ = false;
    TfsDebugger* debugger_ = nullptr;

    std::thread thread_;
    bool ranOnCallingThread_ = false;  // RunOnCallingThread was called
    std::atomic<bool> terminated_{false};
    std::atomic<RunOutcome> outcome_{RunOutcome::kNotFinished};
    DelayWaiter delay_;
    RunProgress progress_;

    // Guards globalScripter_ against Stop, which reaches it from another thread.
    mutable std::mutex scripterMutex_;
    std::unique_ptr<TfsScript> globalScripter_;
    std::u16string abortMessage_;
    std::optional<ErrorLocation> errorLocation_;

    std::unique_ptr<HostObject> regExp_;  // the default regular-expression object
    std::vector<std::unique_ptr<HostObject>> allQuery_;
    std::vector<std::unique_ptr<HostObject>> allConnection_;
    std::vector<std::unique_ptr<HostObject>> allRegExp_;
};

}  // namespace kolvane
