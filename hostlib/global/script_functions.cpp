// The global functions that reach the calling script's own functions by name (FUNEXISTS,
// FUNCALL), and CREATEOBJECT, which makes automation objects by ProgID.
#include <algorithm>
#include <string>

#include "engine/automation_classes.h"
#include "engine/messages.h"
#include "engine/script.h"
#include "engine/script_call.h"
#include "engine/variables.h"
#include "engine/variant.h"
#include "hostlib/global/global_handlers.h"
#include "util/error.h"

namespace kolvane {

namespace {

// FUNCALL passes at most this many values (its parameters p1 to p5).
constexpr int kPassedValues = 5;

// The script-defined procedure or function [name] as seen from the calling script (its own
// declarations first, then every script above it); nullptr for host functions, variables,
// constants and unknown names.
TfsProcVariable* ScriptFunction(TfsMethodHelper& caller, const std::u16string& name) {
    TfsScript* prog = caller.Prog();
    if (prog == nullptr) return nullptr;
    TfsCustomVariable* found = prog->Find(name);
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc) return nullptr;
    return static_cast<TfsProcVariable*>(found);
}

// Puts a running function's locals back after a nested call of it, also when an error passes.
struct SavedLocals {
    TfsProcVariable* function = nullptr;
    void Restore() {
        if (function == nullptr) return;
        TfsProcVariable* saved = function;
        function = nullptr;
        saved->RestoreLocals();
    }
    ~SavedLocals() { Restore(); }
};

}  // namespace

Variant GlobalFunExists(void*, std::int32_t, TfsMethodHelper& caller) {
    return Variant::FromBoolean(ScriptFunction(caller, caller.ParamValues(0).ToText()) != nullptr);
}

Variant GlobalFunCall(void*, std::int32_t, TfsMethodHelper& caller) {
    TfsProcVariable* function = ScriptFunction(caller, caller.ParamValues(0).ToText());
    if (function == nullptr) return Variant::Empty();
    const int count = function->Count();
    const int passed = std::min(count, kPassedValues);
    // Called from inside itself: its current locals are kept aside for the nested call.
    SavedLocals saved;
    if (function->executing_) {
        function->SaveLocals();
        saved.function = function;
    }
    for (int i = 0; i < count; ++i) {
        TfsParamItem* param = function->Params(i);
        if (i < passed) {
            param->SetValue(caller.ParamValues(i + 1));
        } else {
            param->SetValue(param->isOptional_ ? param->defValue_ : Variant::Null());
        }
    }
    const Variant result = function->GetValue();
    // The values leave the function before a nested call's locals are put back, and reach
    // FUNCALL's var parameters whether or not the function declared its own as var.
    Variant values[kPassedValues];
    for (int i = 0; i < passed; ++i) values[i] = function->Params(i)->value_;
    saved.Restore();
    for (int i = 0; i < passed; ++i) caller.SetParamValues(i + 1, values[i]);
    return result;
}

// The automation classes registered at start-up (hostlib/automation/); an unknown ProgID
// raises "Invalid class string".
Variant GlobalCreateObject(void*, std::int32_t, TfsMethodHelper& caller) {
    return CreateAutomationObject(caller.ParamValues(0).ToText());
}

}  // namespace kolvane
