// TfsDebugger: breakpoints, stepping and the paused run's stack, variables and evaluation.
#include "engine/debugger.h"

#include <algorithm>
#include <chrono>

#include "engine/dispatch.h"
#include "engine/messages.h"
#include "engine/object_handles.h"
#include "engine/script.h"
#include "engine/script_call.h"
#include "engine/variables.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

// Reads "line:column" (either missing gives 0).
void ParsePosition(std::u16string_view text, int& line, int& column) {
    line = 0;
    column = 0;
    // Digits go to the line until the first colon and to the column after it, so "12:5" gives 12
    // and 5, and "12" gives 12 and 0. A second colon or any other character ends the reading and
    // keeps what was read so far.
    int* target = &line;
    for (const char16_t c : text) {
        if (c == u':') {
            if (target == &column) break;
            target = &column;
        } else if (c >= u'0' && c <= u'9') {
            *target = *target * 10 + (c - u'0');
        } else {
            break;
        }
    }
}

// Columns are left out on purpose: two statements on one line count as the same place. Unit names
// compare without regard to case.
bool SameLine(const DebugPosition& a, const DebugPosition& b) {
    return a.line == b.line && UpperCaseName(a.unit) == UpperCaseName(b.unit);
}

// The text of [value] as a log line shows it; arrays, Null and objects by a short summary.
std::u16string ValueText(const Variant& value) {
    // Gives the bounds of each dimension instead of the elements, for example "Array[0..4, 1..3]".
    // Dimensions are numbered from 1.
    if (value.IsArray()) {
        std::u16string text = u"Array[";
        const int dimensions = value.ArrayDimCount();
        for (int d = 1; d <= dimensions; ++d) {
            if (d > 1) text += u", ";
            text += Utf8ToText(std::to_string(value.ArrayLowBound(d)) + ".." +
                               std::to_string(value.ArrayHighBound(d)));
        }
        return text + u"]";
    }
    if (value.Kind() == VarKind::Null) return u"Null";
    if (value.IsDispatch()) return value.Dispatch()->ClassName();
    try {
        // A conversion that throws must not end an inspection, so the error's message stands in
        // for the value.
        return value.ToText();
    } catch (const std::exception& error) {
        return Utf8ToText(PlatformErrorOf(error).Message());
    }
}

}  // namespace

TfsDebugger::TfsDebugger() = default;

// Takes this object out of the script, which would otherwise keep a pointer to it. An attached
// script must therefore still exist at this point.
TfsDebugger::~TfsDebugger() { Detach(); }

// Breakpoints, the stop on entry and a pending pause survive from before; everything that belongs
// to one run is reset. The frame data is cleared without the lock because it belongs to the run
// thread, so the run must not have started yet.
void TfsDebugger::Attach(TfsScript& script) {
    Detach();
    {
        std::lock_guard lock(mutex_);
        started_ = false;
        stopped_ = false;
        paused_ = false;
        // A pause asked for before the run started stops it at its first statement.
        stepMode_ = StepMode::None;
        // Hit counts belong to one run and start again at 0, while the settings stay.
        for (auto& [key, breakpoint] : breakpoints_) breakpoint.hits = 0;
        UpdateArmed();
    }
    frames_.clear();
    baseDepth_ = -1;
    expandables_.clear();
    script_ = &script;
    // Comes last, so that the script reports to this object only when its state is complete.
    script.SetDebugger(this);
}

// Does nothing when no script is attached, so Attach and the destructor can call it at any time.
void TfsDebugger::Detach() {
    if (script_ == nullptr) return;
    script_->SetDebugger(nullptr);
    script_ = nullptr;
}

void TfsDebugger::SetStopOnEntry(bool stop) {
    std::lock_guard lock(mutex_);
    stopOnEntry_ = stop;
    UpdateArmed();
}

// --- Commands ----------------------------------------------------------------------------------

TfsDebugger::BreakpointKey TfsDebugger::KeyOf(std::u16string_view unit, int line) {
    return {UpperCaseName(unit), line};
}

// Call this with the mutex held after every change to one of the values it reads, or OnStatement
// goes on taking the wrong path. Relaxed order is enough because the flag guards no data: once it
// is seen set, OnStatement takes the mutex before it reads the real state.
void TfsDebugger::UpdateArmed() {
    armed_.store(!breakpoints_.empty() || stepMode_ != StepMode::None || pauseRequested_ ||
                     (stopOnEntry_ && !started_),
                 std::memory_order_relaxed);
}

void TfsDebugger::SetBreakpoint(const DebugBreakpoint& breakpoint) {
    std::lock_guard lock(mutex_);
    // Replacing a breakpoint also sets its hit count back to 0.
    breakpoints_[KeyOf(breakpoint.unit, breakpoint.line)] = Breakpoint{breakpoint, 0};
    UpdateArmed();
}

void TfsDebugger::ClearBreakpoint(std::u16string_view unit, int line) {
    std::lock_guard lock(mutex_);
    breakpoints_.erase(KeyOf(unit, line));
    UpdateArmed();
}

void TfsDebugger::ClearBreakpoints(std::u16string_view unit) {
    std::lock_guard lock(mutex_);
    const std::u16string key = UpperCaseName(unit);
    // The key is a pair of unit and line; comparing its first half alone removes the unit's
    // breakpoints on every line.
    std::erase_if(breakpoints_, [&](const auto& entry) { return entry.first.first == key; });
    UpdateArmed();
}

std::vector<DebugBreakpoint> TfsDebugger::Breakpoints() const {
    std::lock_guard lock(mutex_);
    std::vector<DebugBreakpoint> result;
    for (const auto& [key, breakpoint] : breakpoints_) result.push_back(breakpoint.settings);
    return result;
}

void TfsDebugger::Pause() {
    std::lock_guard lock(mutex_);
    // A request kept during a pause would stop the run again at the first statement after it
    // resumes.
    if (paused_) return;
    pauseRequested_ = true;
    UpdateArmed();
}

// The shared end of all continue and step commands. It copies the place of the pause as the step's
// starting point, which ShouldStop compares later statements with, and wakes WaitWhilePaused.
// While the run is not paused the command is dropped.
void TfsDebugger::Resume(StepMode mode) {
    std::lock_guard lock(mutex_);
    if (!paused_) return;
    stepMode_ = mode;
    stepFrame_ = pausedFrame_;
    stepFrom_ = pausedAt_;
    stepStatement_ = pausedStatement_;
    // The waiting loop leaves on this flag and not on paused_, which only tells clients about the
    // state.
    resume_ = true;
    // Not paused from now on: a client that waits for the next pause does not see this one.
    paused_ = false;
    UpdateArmed();
    changed_.notify_all();
}

void TfsDebugger::Continue() { Resume(StepMode::None); }
void TfsDebugger::StepInto() { Resume(StepMode::Into); }
void TfsDebugger::StepOver() { Resume(StepMode::Over); }
void TfsDebugger::StepOut() { Resume(StepMode::Out); }

void TfsDebugger::RunToLine(std::u16string_view unit, int line) {
    {
        std::lock_guard lock(mutex_);
        // The target is set in a block of its own because Resume locks the same mutex, which is
        // not recursive.
        runTo_ = KeyOf(unit, line);
    }
    Resume(StepMode::ToLine);
}

bool TfsDebugger::IsPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

bool TfsDebugger::WaitUntilPaused(int milliseconds) const {
    std::unique_lock lock(mutex_);
    // The result is the state of paused_ at the end of the wait: true at once when the run is
    // already paused, false when the time runs out first.
    return changed_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                             [this] { return paused_; });
}

// The flag stays set until the next Attach, so later statements of this run are not stopped at. A
// waiting run thread still answers the inspections already queued before it leaves.
void TfsDebugger::StopRequested() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    paused_ = false;
    changed_.notify_all();
}

// --- The run thread ----------------------------------------------------------------------------

DebugPosition TfsDebugger::PositionOf(const FrameState& frame) {
    // A frame without a recorded statement gives an empty unit and 0 for line and column.
    DebugPosition position;
    if (frame.unit != nullptr) position.unit = *frame.unit;
    if (frame.pos != nullptr) ParsePosition(*frame.pos, position.line, position.column);
    return position;
}

// Runs on the run thread before each statement. It first brings frames_ up to date, which must
// happen even when nothing can stop the run, since a later pause shows this stack. Only then does
// it ask ShouldStop, under the lock, and wait without it.
void TfsDebugger::OnStatement(TfsScript* sender, const std::u16string& unitName,
                              const std::u16string& sourcePos) {
    // An evaluation made while paused runs statements of its own: they belong to no frame.
    if (inspecting_) return;
    // The frame of this statement is given by the depth of script calls: a deeper statement
    // is a called function's, a shallower one means the calls above it have returned.
    const int depth = script_call::callDepth;
    // The first statement sets the base, and a statement below the base starts the stack afresh.
    // With a base of 2, a statement at depth 4 has index 2.
    if (baseDepth_ < 0 || depth < baseDepth_) {
        baseDepth_ = depth;
        frames_.clear();
    }
    const auto index = static_cast<std::size_t>(depth - baseDepth_);
    // Copied before the entry is overwritten, because the comparison below needs the frame's
    // previous statement.
    const FrameState before = index < frames_.size() ? frames_[index] : FrameState{};
    // Shrinking drops the frames of calls that have returned. Growing by more than one leaves
    // empty frames between, which CallStack skips.
    frames_.resize(index + 1);
    // Keeps the addresses of the statement's own strings, not copies. This is cheap, and the
    // address of the position text also identifies the statement when it runs again.
    frames_[index] = FrameState{sender, &unitName, &sourcePos};
    // Fast path: nothing can stop the run here.
    if (!armed_.load(std::memory_order_relaxed)) return;

    const DebugPosition at = PositionOf(frames_[index]);
    // Another statement of the line just run (a statement run again, as in a loop, is a new
    // arrival at its line).
    const bool sameLine =
        before.script == sender && before.pos != &sourcePos && SameLine(PositionOf(before), at);
    std::unique_lock lock(mutex_);
    // Lets OnRunThread recognise a call made by the listener on this very thread.
    runThread_ = std::this_thread::get_id();
    if (stopped_) return;
    const std::optional<DebugStopReason> reason = ShouldStop(index, at, &sourcePos, sameLine, lock);
    // The stop flag is tested again because ShouldStop gives up the lock while it evaluates a
    // condition, and a stop request can arrive then.
    if (!reason || stopped_) return;
    lock.unlock();
    WaitWhilePaused(*reason, at);
}

// Tests in order of precedence: entry, pause request, breakpoint, step. An entry or pause stop
// returns before the breakpoint is looked up, so that arrival adds no hit. The lock is held on
// entry and on return, but may be released in between.
std::optional<DebugStopReason> TfsDebugger::ShouldStop(std::size_t frameIndex,
                                                       const DebugPosition& at,
                                                       const std::u16string* statement,
                                                       bool sameLine,
                                                       std::unique_lock<std::mutex>& lock) {
    if (!started_) {
        // Must be set before UpdateArmed, whose entry condition depends on it.
        started_ = true;
        if (stopOnEntry_) {
            UpdateArmed();
            return DebugStopReason::Entry;
        }
        UpdateArmed();
    }
    if (pauseRequested_) return DebugStopReason::Pause;

    // A breakpoint stops a line once each time the line is reached, not at each of its
    // statements.
    auto found = breakpoints_.find(KeyOf(at.unit, at.line));
    if (found != breakpoints_.end() && !sameLine) {
        // The key and the condition are copied because another thread may remove or replace the
        // breakpoint while the lock is released, which would leave the iterator invalid.
        const BreakpointKey key = found->first;
        bool holds = true;
        if (!found->second.settings.condition.empty()) {
            const std::u16string condition = found->second.settings.condition;
            // The condition can run script code, and commands from other threads need the mutex
            // meanwhile.
            lock.unlock();
            Variant value;
            const DebugEvaluation result = EvaluateIn(frames_.size() - 1, condition, &value);
            // A condition that cannot be evaluated stops the run, so the mistake is seen.
            holds = true;
            if (result.ok) {
                try {
                    holds = value.ToBoolean();
                } catch (const std::exception&) {
                }
            }
            lock.lock();
            // Looks the breakpoint up again. If it was removed, holds becomes false, and the test
            // below then never touches the end iterator.
            found = breakpoints_.find(key);
            if (found == breakpoints_.end()) holds = false;
        }
        // Only arrivals where the condition holds are counted. With a hitCount of 3 the third one
        // stops the run, and so does each one after it; with 0 or 1 the first one does.
        if (holds && ++found->second.hits >= found->second.settings.hitCount) {
            return DebugStopReason::Breakpoint;
        }
    }

    // A step ends on another line, in another frame, or at the statement it started from when
    // that runs again (a loop on one line).
    const bool moved =
        frameIndex != stepFrame_ || !SameLine(at, stepFrom_) || statement == stepStatement_;
    switch (stepMode_) {
        case StepMode::None:
            break;
        // Any frame will do, so the first statement of a called function ends the step.
        case StepMode::Into:
            if (moved) return DebugStopReason::Step;
            break;
        case StepMode::Over:
            // From frame 1, statements in frame 2 are passed over. The step ends on another line
            // of frame 1, or in frame 0 once the function has returned.
            if (frameIndex <= stepFrame_ && moved) return DebugStopReason::Step;
            break;
        case StepMode::Out:
            // A step out of frame 0 has no smaller index to reach, so it runs on until something
            // else stops the run.
            if (frameIndex < stepFrame_) return DebugStopReason::Step;
            break;
        case StepMode::ToLine:
            if (KeyOf(at.unit, at.line) == runTo_ && moved) return DebugStopReason::Breakpoint;
            break;
    }
    return std::nullopt;
}

// Publishes the pause, tells the listener, then serves inspections until a command or a stop
// arrives. It must be entered without the mutex.
void TfsDebugger::WaitWhilePaused(DebugStopReason reason, const DebugPosition& where) {
    {
        std::lock_guard lock(mutex_);
        paused_ = true;
        resume_ = false;
        pauseRequested_ = false;
        // Any pause ends the step in progress, also when a breakpoint came first.
        stepMode_ = StepMode::None;
        pausedFrame_ = frames_.size() - 1;
        pausedAt_ = where;
        pausedStatement_ = frames_.back().pos;
        UpdateArmed();
        changed_.notify_all();
    }
    // Called without the mutex and with paused_ already set, so the listener can inspect the run
    // or give a command here. A command given now is found in resume_ before the loop ever waits.
    if (listener_ != nullptr) listener_->Paused(reason, where);
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            // Inspections first: a client waiting for one gets its answer even when a command
            // or a stop came after it.
            while (!jobs_.empty()) {
                Job* job = jobs_.front();
                jobs_.pop_front();
                // The work runs unlocked, so that other threads can still queue inspections and
                // give commands.
                lock.unlock();
                try {
                    (*job->work)();
                } catch (...) {
                    // An inspection answers what it found; the run is not disturbed.
                }
                lock.lock();
                // The job lives on the waiting client's stack and may be gone as soon as the lock
                // is released, so it is not touched after this.
                job->done = true;
                changed_.notify_all();
            }
            // Tested only with an empty queue and under the same lock, so no client is left
            // waiting for a job that nobody runs.
            if (resume_ || stopped_) break;
            changed_.wait(lock);
        }
        paused_ = false;
        resume_ = false;
        changed_.notify_all();
    }
    // References handed out for this pause end here; the numbering starts again at 1.
    expandables_.clear();
    if (listener_ != nullptr) listener_->Resumed();
}

// The way by which inspections reach the run's values: the work is queued for the paused thread,
// and this call returns when it is done. On false the work has not run, so callers keep their
// preset result.
bool TfsDebugger::OnRunThread(const std::function<void()>& work) {
    std::unique_lock lock(mutex_);
    if (!paused_) return false;
    // Queueing here would make the thread wait for itself.
    if (std::this_thread::get_id() == runThread_) {
        // Called from the listener on the paused thread itself.
        lock.unlock();
        work();
        return true;
    }
    // Only a pointer goes into the queue. The job stays valid because this function does not
    // return before done is set.
    Job job{&work};
    jobs_.push_back(&job);
    changed_.notify_all();
    while (!job.done) {
        if (!clientWaitHook_) {
            changed_.wait(lock, [&] { return job.done; });
            break;
        }
        // Waits in slices of 10 ms so that the hook gets its turns. The hook runs without the
        // mutex, since the run thread needs it to finish the job.
        if (changed_.wait_for(lock, std::chrono::milliseconds(10), [&] { return job.done; }))
            break;
        lock.unlock();
        clientWaitHook_();
        lock.lock();
    }
    return true;
}

// --- Inspection --------------------------------------------------------------------------------

std::u16string TfsDebugger::FunctionName(TfsScript* script) {
    // A function's script does not carry the name itself, so the parent's items are searched for
    // the function variable that owns this script.
    if (script == nullptr || script->Parent() == nullptr) return u"";
    TfsScript* parent = script->Parent();
    for (int i = 0; i < parent->Count(); ++i) {
        auto* variable = dynamic_cast<TfsCustomVariable*>(parent->Items(i));
        if (variable != nullptr && variable->Kind() == TfsVariableKind::Proc &&
            static_cast<TfsProcVariable*>(variable)->Prog() == script) {
            return variable->name_;
        }
    }
    return u"";
}

std::size_t TfsDebugger::FrameIndexOf(int frame) const {
    // Clients count from the innermost frame.
    if (frame < 0 || static_cast<std::size_t>(frame) >= frames_.size()) return frames_.size();
    // With three frames, 0 gives index 2 and 2 gives index 0. A frame out of range gives 3, the
    // size, which callers must check for.
    return frames_.size() - 1 - static_cast<std::size_t>(frame);
}

std::vector<DebugFrame> TfsDebugger::CallStack() {
    std::vector<DebugFrame> stack;
    OnRunThread([&] {
        for (std::size_t i = frames_.size(); i-- > 0;) {
            if (frames_[i].script == nullptr) continue;
            stack.push_back(DebugFrame{FunctionName(frames_[i].script), PositionOf(frames_[i])});
        }
    });
    return stack;
}

// Counts the later frames with the same script to find how deep this call's values are saved. For
// a main program and three nested calls of one function, index 1 has two calls above it and uses
// save entry 1; the innermost has none and needs no exchange. The index must be valid.
void TfsDebugger::WithFrameValues(std::size_t frameIndex, const std::function<void()>& work) {
    TfsScript* const script = frames_[frameIndex].script;
    std::size_t callsAbove = 0;
    for (std::size_t i = frameIndex + 1; i < frames_.size(); ++i) {
        if (frames_[i].script == script) ++callsAbove;
    }
    TfsProcVariable* proc = nullptr;
    if (callsAbove > 0 && script != nullptr && script->Parent() != nullptr) {
        const std::u16string name = FunctionName(script);
        if (TfsCustomVariable* found = script->Parent()->FindLocal(name);
            found != nullptr && found->Kind() == TfsVariableKind::Proc) {
            proc = static_cast<TfsProcVariable*>(found);
        }
    }
    // An outer call of a recursive function: its values wait in the save area while the
    // inner calls use the variables; exchange them for the time of [work].
    if (proc == nullptr || !proc->ExchangeSavedLocals(callsAbove - 1)) {
        work();
        return;
    }
    struct Undo {
        TfsProcVariable* proc;
        std::size_t fromTop;
        // The same exchange a second time puts the values back, also when the work throws. Without
        // it the inner call would go on with the outer call's values.
        ~Undo() { proc->ExchangeSavedLocals(fromTop); }
    } undo{proc, callsAbove - 1};
    work();
}

std::vector<DebugValue> TfsDebugger::LocalsOf(std::size_t frameIndex) {
    std::vector<DebugValue> values;
    TfsScript* const script = frames_[frameIndex].script;
    // The main program's variables are listed by Globals instead.
    if (script == nullptr || script == script_) return values;
    TfsScript* parent = script->Parent();
    TfsCustomVariable* found = parent != nullptr ? parent->FindLocal(FunctionName(script)) : nullptr;
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc) return values;
    auto* proc = static_cast<TfsProcVariable*>(found);
    // The values must be described inside the exchange, while the variables hold those of this
    // frame.
    WithFrameValues(frameIndex, [&] {
        for (TfsCustomVariable* local : proc->Locals()) {
            values.push_back(Describe(local->name_, local->value_, local->typeName_));
        }
    });
    return values;
}

std::vector<DebugValue> TfsDebugger::Locals(int frame) {
    std::vector<DebugValue> values;
    OnRunThread([&] {
        const std::size_t index = FrameIndexOf(frame);
        if (index < frames_.size()) values = LocalsOf(index);
    });
    return values;
}

std::vector<DebugValue> TfsDebugger::Globals() {
    std::vector<DebugValue> values;
    OnRunThread([&] {
        // The script's own declarations carry their source position; what the host registered
        // on the script does not.
        for (int i = 0; i < script_->Count(); ++i) {
            auto* variable = dynamic_cast<TfsCustomVariable*>(script_->Items(i));
            if (variable == nullptr || variable->sourcePos_.empty()) continue;
            const TfsVariableKind kind = variable->Kind();
            if (kind != TfsVariableKind::Variable && kind != TfsVariableKind::StringVariable) {
                continue;
            }
            values.push_back(Describe(variable->name_, variable->value_, variable->typeName_));
        }
    });
    return values;
}

DebugValue TfsDebugger::Describe(std::u16string name, const Variant& value,
                                 std::u16string typeName) {
    DebugValue described;
    described.name = std::move(name);
    described.value = ValueText(value);
    // The declared type wins; without one the kind of the value is shown.
    described.type = typeName.empty() ? Utf8ToText(value.TypeName()) : typeName;
    bool expandable = value.IsArray() && value.ArrayElementCount() > 0;
    // Scripts hold host objects as Integer handles: a handle of a live object shows its class
    // as the type and expands to the object's published properties.
    if (!expandable && value.Kind() == VarKind::Integer && value.IntegerValue() != 0) {
        if (HostObject* object = ObjectHandles::Instance().Find(value.IntegerValue())) {
            described.type = Utf8ToText(object->ClassName());
            expandable = true;
        }
    }
    if (expandable) {
        expandables_.push_back(Expandable{value, described.type});
        // The size after adding is the entry's position counted from 1, which keeps 0 free to mean
        // that there is nothing to expand.
        described.reference = static_cast<int>(expandables_.size());
    }
    return described;
}

std::vector<DebugValue> TfsDebugger::Children(int reference) {
    std::vector<DebugValue> children;
    OnRunThread([&] {
        // Numbers from an earlier pause may be out of range by now and give an empty list.
        if (reference < 1 || static_cast<std::size_t>(reference) > expandables_.size()) return;
        // Copies: describing the children adds to expandables_.
        const Variant value = expandables_[reference - 1].value;
        const std::u16string typeName = expandables_[reference - 1].typeName;
        if (value.IsArray()) {
            const int dimensions = value.ArrayDimCount();
            std::int32_t low[3] = {};
            std::int32_t high[3] = {};
            for (int d = 0; d < dimensions; ++d) {
                low[d] = value.ArrayLowBound(d + 1);
                high[d] = value.ArrayHighBound(d + 1);
            }
            // Starts at the lowest index of each dimension. That element exists, because Describe
            // gives a reference only to arrays that have elements.
            std::int32_t index[3] = {low[0], low[1], low[2]};
            for (;;) {
                std::u16string name = u"[";
                for (int d = 0; d < dimensions; ++d) {
                    if (d > 0) name += u",";
                    name += Utf8ToText(std::to_string(index[d]));
                }
                name += u"]";
                children.push_back(Describe(
                    name, value.ArrayGet(std::span<const std::int32_t>(index, dimensions)), u""));
                // Counts like an odometer, the last dimension fastest: bounds 0..1 and 1..2 give
                // [0,1], [0,2], [1,1], [1,2]. When every dimension has wrapped round, d is -1 and
                // the walk ends.
                int d = dimensions - 1;
                while (d >= 0 && index[d] == high[d]) {
                    index[d] = low[d];
                    --d;
                }
                if (d < 0) break;
                ++index[d];
            }
            return;
        }
        // The object is looked up again by its handle, since an evaluation during the pause may
        // have freed it.
        HostObject* object = ObjectHandles::Instance().Find(value.IntegerValue());
        if (object == nullptr) return;
        // Walks from the object's class up through its ancestors, so its own properties come
        // before the inherited ones.
        for (TfsClassVariable* cls = script_->FindClass(typeName); cls != nullptr;
             cls = cls->ancestor_.empty() ? nullptr : script_->FindClass(cls->ancestor_)) {
            for (int i = 0; i < cls->members_.Count(); ++i) {
                auto* member = dynamic_cast<TfsPropertyHelper*>(cls->members_.Items(i));
                if (member == nullptr || !member->isPublished_ || member->published_ == nullptr ||
                    !member->published_->read) {
                    continue;
                }
                Variant propertyValue;
                try {
                    // A property whose read fails shows the error message as its value, and the
                    // others are still listed.
                    propertyValue = member->published_->read(*object);
                } catch (const std::exception& error) {
                    propertyValue = Variant::FromText(Utf8ToText(PlatformErrorOf(error).Message()));
                }
                children.push_back(
                    Describe(member->name_, propertyValue, member->published_->typeName));
            }
            // A class that names itself as its ancestor would keep this loop running forever.
            if (UpperCaseName(cls->ancestor_) == UpperCaseName(cls->name_)) break;
        }
    });
    return children;
}

// Serves both client evaluations during a pause and breakpoint conditions, which run before any
// pause. Failures come back as text in the result.
DebugEvaluation TfsDebugger::EvaluateIn(std::size_t frameIndex, std::u16string_view expression,
                                        Variant* raw) {
    DebugEvaluation result;
    if (frames_.empty()) {
        result.error = Utf8ToText(kDebugNotPaused);
        return result;
    }
    TfsScript* script = frameIndex < frames_.size() ? frames_[frameIndex].script : nullptr;
    if (script == nullptr) script = script_;
    // Evaluate takes the running function as its context when asked of the main program; the
    // chosen frame is the context here.
    TfsScript* const running = script->progRunning_;
    struct Restore {
        TfsDebugger& debugger;
        TfsScript* script;
        TfsScript* running;
        // Restores both settings on every way out. If inspecting_ stayed set, OnStatement would
        // ignore the rest of the run.
        ~Restore() {
            script->progRunning_ = running;
            debugger.inspecting_ = false;
        }
    } restore{*this, script, running};
    script->progRunning_ = nullptr;
    // Statements run by the evaluation would otherwise change frames_ and could stop inside the
    // inspection.
    inspecting_ = true;
    try {
        Variant value;
        WithFrameValues(frameIndex < frames_.size() ? frameIndex : 0,
                        [&] { value = script->Evaluate(expression); });
        // An error can also come back without an exception: with this flag set, the value returned
        // is used as the message.
        if (script->evaluteRiseError_) {
            result.error = value.ValueToText();
        } else {
            result.ok = true;
            if (raw != nullptr) *raw = value;
            result.value = Describe(std::u16string(expression), value, u"");
        }
    } catch (const std::exception& error) {
        result.error = Utf8ToText(PlatformErrorOf(error).Message());
    }
    return result;
}

DebugEvaluation TfsDebugger::Evaluate(int frame, std::u16string_view expression) {
    DebugEvaluation result;
    // Stays as the answer when the run is not paused and the work below is never run.
    result.error = Utf8ToText(kDebugNotPaused);
    OnRunThread([&] {
        const std::size_t index = FrameIndexOf(frame);
        // A frame number out of range falls back to the innermost frame, unlike in Locals, which
        // gives an empty list.
        result = EvaluateIn(index < frames_.size() ? index : frames_.size() - 1, expression);
    });
    return result;
}

}  // namespace kolvane
