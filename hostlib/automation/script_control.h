// TScriptControl: the "ScriptControl" automation class, which runs code in another script
// language on behalf of a script: Language ("javascript" or "jscript" on duktape, "vbscript" on
// the engine's Basic grammar), ExecuteStatement, AddCode, Eval, Run, Reset, and the kept
// settings Timeout and AllowUI.
#pragma once

#include <memory>
#include <string>

#include "hostlib/automation/automation_object.h"
#include "hostlib/automation/script_engine.h"

namespace kolvane {

class TScriptControl final : public TAutomationObject {
  public:
    TScriptControl() : TAutomationObject("ScriptControl") {}

    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    // Makes a fresh engine for [language]; raises for a language the control does not know.
    void SetLanguage(const std::u16string& language);
    // The engine of the current language; raises while no language is set.
    ScriptLanguageEngine& Engine();

    std::u16string language_;
    std::unique_ptr<ScriptLanguageEngine> engine_;
    std::int32_t timeout_ = 10000;
    bool allowUI_ = true;
};

// Makes a new script control (the class's factory).
DispatchObject* MakeScriptControl();

// Runs [code] in a fresh script control of [language] and gives the text of [expression]
// afterwards; "" when anything fails (the control, the code, the expression). RunJs and RunVB.
std::u16string RunScriptControl(const std::u16string& code, const std::u16string& expression,
                                const std::u16string& language);

}  // namespace kolvane
