// TfsDebugger: the engine's debugging interface — breakpoints, pausing and stepping, the call
// stack, variables and evaluation while a run is paused.
//
// A debugger is attached to the script object of one run. The run thread reports every
// statement to it through the run-line notification; when a breakpoint, a step or a pause
// request says so, that thread stops there and waits on a condition variable. Clients (the
// window's debugger panes, the DAP server) call the interface from their own threads: commands
// (continue, step, pause, breakpoints) only change what the run thread will do, and every look
// at the run's values is handed to the paused run thread, which does it with the engine's own
// objects and answers. A stop request (Terminate on the script) ends a paused run at once.
//
// The stack is followed without any hook in the call path: the depth of script calls at each
// statement says which frame the statement belongs to; a frame's position is the statement it
// ran last (for a caller: the statement that made the call).
//
// Covered: the run's own script, its included units and every function declared in them.
// Scripts run as nested scripts (the FUNCALL functions, the script control) have script
// objects of their own under the global unit: they run through without stopping.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/variant.h"

namespace kolvane {

class TfsScript;
class TfsCustomVariable;

// Why a run paused.
enum class DebugStopReason { Breakpoint, Step, Pause, Entry };

// A place in the script: unit ("" for the main script) and 1-based line and column.
struct DebugPosition {
    std::u16string unit;
    int line = 0;
    int column = 0;
};

// One frame of the call stack, innermost first: the function ("" for the main program) and
// where it is.
struct DebugFrame {
    std::u16string function;
    DebugPosition position;
};

// One variable, element or property as the debugger shows it.
struct DebugValue {
    std::u16string name;
    std::u16string value;  // as the log shows it; arrays and objects by a short summary
    std::u16string type;   // the declared type name, or the value's kind
    // Non-zero when the value can be expanded: pass it to Children while the run stays paused.
    int reference = 0;
};

// The answer of Evaluate: the value, or the message of the error it raised.
struct DebugEvaluation {
    bool ok = false;
    DebugValue value;      // when ok
    std::u16string error;  // when not ok: the compile or runtime message
};

// A breakpoint: stops before a statement of [line] in [unit] once [condition] (an expression
// of the script's language; empty means always) is true and it has been reached [hitCount]
// times (0 or 1: the first time).
struct DebugBreakpoint {
    std::u16string unit;
    int line = 0;
    std::u16string condition;
    int hitCount = 0;
};

// What a client learns from the run thread. Called on the run thread; a client may call the
// debugger's inspection functions from inside Paused (they run at once on that thread).
class DebugListener {
  public:
    virtual ~DebugListener() = default;
    // The run has paused at [where].
    virtual void Paused(DebugStopReason reason, const DebugPosition& where) = 0;
    // The run goes on after a pause.
    virtual void Resumed() {}
};

class TfsDebugger {
  public:
    TfsDebugger();
    ~TfsDebugger();
    TfsDebugger(const TfsDebugger&) = delete;
    TfsDebugger& operator=(const TfsDebugger&) = delete;

    // --- Set-up (before the run starts) ----------------------------------------------------

    // Follows the runs of [script] (and of everything under it) until Detach.
    void Attach(TfsScript& script);
    void Detach();
    void SetListener(DebugListener* listener) { listener_ = listener; }
    // Pauses before the first statement.
    void SetStopOnEntry(bool stop);
    // Called on a client's thread every few milliseconds while it waits for an inspection
    // (an evaluation that calls lg or a box needs the client's thread to serve that call; a
    // client whose thread serves the run's calls serves them here, or each thread would wait
    // for the other).
    void SetClientWaitHook(std::function<void()> hook) { clientWaitHook_ = std::move(hook); }

    // --- Commands (any thread) ---------------------------------------------------------------

    // Adds a breakpoint, replacing one at the same unit and line.
    void SetBreakpoint(const DebugBreakpoint& breakpoint);
    void ClearBreakpoint(std::u16string_view unit, int line);
    // Clears every breakpoint of [unit].
    void ClearBreakpoints(std::u16string_view unit);
    // The breakpoints now set, by unit and line.
    std::vector<DebugBreakpoint> Breakpoints() const;
    // Pauses before the next statement.
    void Pause();
    void Continue();
    // Stops at the next statement, also inside a called function.
    void StepInto();
    // Stops at the next statement of this frame or of a caller.
    void StepOver();
    // Stops at the next statement of a caller.
    void StepOut();
    // Runs until a statement of [line] in [unit] (or a breakpoint) is reached.
    void RunToLine(std::u16string_view unit, int line);
    // Whether the run is paused now.
    bool IsPaused() const;
    // Waits until the run pauses or [milliseconds] pass; whether it is paused.
    bool WaitUntilPaused(int milliseconds) const;

    // --- Inspection (any thread, while paused; empty or failed otherwise) --------------------

    // The call stack, innermost frame first.
    std::vector<DebugFrame> CallStack();
    // The parameters and local variables of frame [frame] (0 = innermost), in declaration
    // order; the main program has none.
    std::vector<DebugValue> Locals(int frame);
    // The script's global variables.
    std::vector<DebugValue> Globals();
    // The elements of an array or the published properties of an object.
    std::vector<DebugValue> Children(int reference);
    // Evaluates [expression] in frame [frame] with the engine's own evaluation.
    DebugEvaluation Evaluate(int frame, std::u16string_view expression);

    // --- Called by the engine ------------------------------------------------------------------

    // Before each statement of a script under the attached one (the run thread).
    void OnStatement(TfsScript* sender, const std::u16string& unitName,
                     const std::u16string& sourcePos);
    // The run was asked to stop: a paused run leaves its wait.
    void StopRequested();

  private:
    enum class StepMode { None, Into, Over, Out, ToLine };
    struct Breakpoint {
        DebugBreakpoint settings;
        int hits = 0;
    };
    // What the stack knows about one frame: its script and its last statement.
    struct FrameState {
        TfsScript* script = nullptr;
        // The statement's unit name and "line:column" text (the statement's own fields, which
        // live as long as the program): read only when the debugger needs the position.
        const std::u16string* unit = nullptr;
        const std::u16string* pos = nullptr;
    };
    // Where an expandable value came from, kept until the run goes on.
    struct Expandable {
        Variant value;
        std::u16string typeName;
    };

    // The breakpoint key: the unit's upper-case name and the line.
    using BreakpointKey = std::pair<std::u16string, int>;
    static BreakpointKey KeyOf(std::u16string_view unit, int line);

    // Decides whether the statement at [frameIndex] stops the run (the run thread, locked).
    std::optional<DebugStopReason> ShouldStop(std::size_t frameIndex, const DebugPosition& at,
                                              const std::u16string* statement, bool sameLine,
                                              std::unique_lock<std::mutex>& lock);
    static DebugPosition PositionOf(const FrameState& frame);
    // The function whose local script is [script] ("" for the main program).
    static std::u16string FunctionName(TfsScript* script);
    // Waits on the run thread until a command or a stop lets it go, answering inspections.
    void WaitWhilePaused(DebugStopReason reason, const DebugPosition& where);
    // Resumes with [mode] from the paused frame.
    void Resume(StepMode mode);
    // Runs [work] on the paused run thread and waits for it; false when the run is not paused.
    bool OnRunThread(const std::function<void()>& work);
    // Recomputes armed_ (locked).
    void UpdateArmed();

    // Run thread only.
    std::vector<DebugValue> LocalsOf(std::size_t frameIndex);
    // Evaluates in frame [frameIndex]; the value also in [raw] when given.
    DebugEvaluation EvaluateIn(std::size_t frameIndex, std::u16string_view expression,
                               Variant* raw = nullptr);
    DebugValue Describe(std::u16string name, const Variant& value, std::u16string typeName);
    // Runs [work] with frame [frameIndex]'s own values in its function's variables (an outer
    // call of a recursive function keeps them in the save area meanwhile).
    void WithFrameValues(std::size_t frameIndex, const std::function<void()>& work);
    std::size_t FrameIndexOf(int frame) const;

    TfsScript* script_ = nullptr;
    DebugListener* listener_ = nullptr;
    std::function<void()> clientWaitHook_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<BreakpointKey, Breakpoint> breakpoints_;
    bool stopOnEntry_ = false;
    bool started_ = false;
    bool pauseRequested_ = false;
    StepMode stepMode_ = StepMode::None;
    std::size_t stepFrame_ = 0;       // the frame a step started in
    DebugPosition stepFrom_;          // and its position
    const std::u16string* stepStatement_ = nullptr;  // and statement (its position text)
    BreakpointKey runTo_;             // the line of RunToLine
    bool paused_ = false;
    bool resume_ = false;
    bool stopped_ = false;
    std::size_t pausedFrame_ = 0;     // the frame and position of the pause
    DebugPosition pausedAt_;
    const std::u16string* pausedStatement_ = nullptr;
    // Inspections handed to the paused run thread; each is done when its flag is set.
    struct Job {
        const std::function<void()>* work;
        bool done = false;
    };
    std::deque<Job*> jobs_;
    // Whether any statement can stop the run now (breakpoints, a step, a pause): while not,
    // a statement only updates the stack.
    std::atomic<bool> armed_{false};
    std::thread::id runThread_;

    // Run thread only: the frames, outermost first, and the call depth of the outermost.
    std::vector<FrameState> frames_;
    int baseDepth_ = -1;
    bool inspecting_ = false;  // an evaluation runs: its statements are not stopped at
    std::vector<Expandable> expandables_;
};

}  // namespace kolvane
