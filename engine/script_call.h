// A call of a script function: the depth guard, the recursion save area and the call itself.
//
// These run on every script call, so they are defined inline here for the two places that make
// calls: the designator walk (designator.cpp), which inlines them into its call paths, and
// TfsProcVariable::GetValue (variables.cpp) for every other caller.
#pragma once

#include <cstdint>

#include "engine/messages.h"
#include "engine/script.h"
#include "engine/statements.h"
#include "engine/variables.h"
#include "util/error.h"

namespace kolvane {

namespace script_call {

// The nesting of script-function calls on this thread.
inline thread_local int callDepth = 0;

// The lowest stack address a script call may start from on this thread (see
// ComputeStackLimit in variables.cpp); zero when the stack cannot be asked for.
std::uintptr_t ComputeStackLimit();

// The limit of this thread once known; until then the highest address, so that the first
// test takes the slow path, which finds it. A plain thread-local (constant initialiser), so
// the hot path needs no guard check.
inline thread_local std::uintptr_t stackLimit = UINTPTR_MAX;
inline thread_local bool stackLimitKnown = false;

// StackNearlyExhausted below the cached limit: finds the limit at the first test of the
// thread, then answers.
[[gnu::noinline, gnu::cold]] inline bool StackBelowLimit(std::uintptr_t here) {
    if (!stackLimitKnown) {
        stackLimit = ComputeStackLimit();
        stackLimitKnown = true;
    }
    return here < stackLimit;
}

// Whether another script call would come too close to the end of the thread's stack.
[[gnu::always_inline]] inline bool StackNearlyExhausted() {
    // The frame address is the real stack even when a sanitizer moves locals elsewhere.
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    // Fast path: one comparison once the limit is known.
    if (here >= stackLimit) [[likely]] return false;
    return StackBelowLimit(here);
}

}  // namespace script_call

inline void TfsProcVariable::SaveLocals() {
    if (localsSeenCount_ != prog_->Count()) [[unlikely]] CollectLocals();
    // The slots above the top are Empty, so saving is plain copies into them.
    const std::size_t count = localsCount_;
    if (static_cast<std::size_t>(saveEnd_ - saveNext_) < count) [[unlikely]] GrowSaveArea(count);
    TfsCustomVariable* const* local = locals_.get();
    TfsCustomVariable* const* const end = local + count;
    Variant* slot = saveNext_;
    for (; local != end; ++local, ++slot) {
        // The slot is Empty: copy-constructing over it releases nothing.
        new (slot) Variant((*local)->value_);
    }
    saveNext_ = slot;
}

inline void TfsProcVariable::RestoreLocals() {
    // The top frame of the save area holds the values SaveLocals pushed last; moving them back
    // leaves the slots Empty for the next save. A slot is never its local, so each move is a
    // release of the local's value and a plain move-construction.
    TfsCustomVariable* const* local = locals_.get();
    TfsCustomVariable* const* const end = local + localsCount_;
    Variant* slot = saveNext_ - localsCount_;
    saveNext_ = slot;
    for (; local != end; ++local, ++slot) {
        Variant& value = (*local)->value_;
        value.~Variant();
        new (&value) Variant(std::move(*slot));
    }
}

inline TfsScript* TfsProcVariable::CallRoot() {
    // Fast path: once found the main program stays the same (the parent chain is fixed when
    // the function is declared and a script that runs as the main program stays one).
    if (mainProgram_ != nullptr) [[likely]] return mainProgram_;
    return FindCallRoot();
}

[[gnu::always_inline]] inline Variant TfsProcVariable::Invoke() {
    return InvokeFrom(executing_);
}

[[gnu::always_inline]] inline Variant TfsProcVariable::InvokeFrom(bool wasExecuting) {
    if (script_call::callDepth >= kMaxCallDepth || script_call::StackNearlyExhausted())
        [[unlikely]] {
        throw Error(kStackOverflowClass, kStackOverflow);
    }
    executing_ = true;
    TfsScript* const main = CallRoot();
    TfsScript* const oldRunning = main->progRunning_;
    main->progRunning_ = prog_;

    struct CleanUp {
        TfsProcVariable& proc;
        TfsScript* main;
        TfsScript* oldRunning;
        bool wasExecuting;
        [[gnu::always_inline]] ~CleanUp() {
            TfsScript* prog = proc.prog_;
            prog->flags_.Reset();
            prog->isRunning_ = false;
            main->progRunning_ = oldRunning;
            proc.executing_ = wasExecuting;
            --script_call::callDepth;
        }
    } cleanUp{*this, main, oldRunning, wasExecuting};
    ++script_call::callDepth;

    // A typed Result starts as its type's empty value (0, "", false).
    ResultShape shape = resultShape_;
    if (shape == ResultShape::Unknown) [[unlikely]] shape = FindResultShape();
    TfsCustomVariable* const result = refItem_;
    if (shape == ResultShape::Plain) {
        // Fast path: a Variant Result stores Empty as it is.
        result->value_.Clear();
    } else if (shape == ResultShape::General) {
        result->SetValue(Variant());
    }
    // A stop request left on this script by an earlier, stopped run is dropped; one that reached
    // the main program of this run is carried in.
    prog_->isRunning_ = true;
    prog_->flags_.Reset();
    if (main->Terminated()) [[unlikely]] {
        prog_->flags_.RequestStop();
    }
    // The body is a plain statement list: run it without the virtual hop or a call.
    prog_->Statement()->ExecuteListInline(prog_->flags_.Any());
    if (shape == ResultShape::Plain) {
        // Fast path: a Result without a read hook gives its stored value.
        if (!result->onGetVarValue_) [[likely]] return result->value_;
        return result->GetValue();
    }
    if (shape == ResultShape::General) {
        const TfsVariableKind kind = result->Kind();
        if ((kind == TfsVariableKind::Variable || kind == TfsVariableKind::StringVariable) &&
            !result->onGetVarValue_) {
            return result->value_;
        }
        return result->GetValue();
    }
    return Variant::Null();
}

}  // namespace kolvane
