// ScriptControl: the language switch and the members that hand code to the engine.
#include "hostlib/automation/script_control.h"

#include <vector>

#include "engine/automation_classes.h"
#include "engine/variables.h"
#include "hostlib/automation/basic_engine.h"
#include "hostlib/automation/javascript_engine.h"
#include "util/charset.h"

namespace kolvane {

namespace {

using Self = TScriptControl;

// Any call kind other than PropertyPut reads. The name comes back in the spelling it was set with,
// and is empty until a first put succeeds.
Variant Language(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromText(self.language_);
    self.SetLanguage(PutValue(args).ToText());
    return Variant();
}

Variant ExecuteStatement(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    // Engine() raises while no language is set, so Language has to be put before any code is
    // handed over.
    self.Engine().ExecuteStatement(args[0].ToText());
    return Variant();
}

Variant AddCode(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    // JavaScriptEngine keeps the base class's AddCode, which forwards to ExecuteStatement, so
    // there top-level statements in the added code run at once.
    self.Engine().AddCode(args[0].ToText());
    return Variant();
}

Variant Eval(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    return self.Engine().Eval(args[0].ToText());
}

// Run(name, arguments...): the function's value.
Variant Run(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    // The first argument is the name and the rest go on in order: Run("add", 2, 3) calls add with
    // a span of two values, Run("add") with an empty one.
    return self.Engine().Run(args[0].ToText(), args.subspan(1));
}

// Forgets everything the code defined; the language stays.
Variant Reset(Self& self, DispatchCall, std::span<Variant>) {
    // Setting the same language again replaces the engine, and its definitions go with the old
    // one. With no language set there is no engine to clear, and SetLanguage would raise on the
    // empty name.
    if (!self.language_.empty()) self.SetLanguage(self.language_);
    return Variant();
}

Variant Timeout(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromInteger(self.timeout_);
    self.timeout_ = PutValue(args).ToInteger();
    return Variant();
}

Variant AllowUI(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromBoolean(self.allowUI_);
    self.allowUI_ = PutValue(args).ToBoolean();
    return Variant();
}

constexpr TAutomationObject::Member<Self> kMembers[] = {
    {u"Language", Language}, {u"ExecuteStatement", ExecuteStatement},
    {u"AddCode", AddCode},   {u"Eval", Eval},
    {u"Run", Run},           {u"Reset", Reset},
    {u"Timeout", Timeout},   {u"AllowUI", AllowUI},
};

}  // namespace

Variant TScriptControl::Invoke(std::u16string_view name, DispatchCall call,
                               std::span<Variant> args) {
    return Dispatch<Self>(*this, kMembers, name, call, args);
}

void TScriptControl::SetLanguage(const std::u16string& language) {
    // Matching ignores case, so "JScript" and "jscript" choose the same engine.
    const std::u16string key = UpperCaseName(language);
    if (key == u"JAVASCRIPT" || key == u"JSCRIPT") {
        engine_ = std::make_unique<JavaScriptEngine>();
    } else if (key == u"VBSCRIPT") {
        engine_ = std::make_unique<BasicEngine>();
    } else {
        Fail("The script language is not supported: " + TextToUtf8(language));
    }
    // Assigned last, so an unknown name or an engine that fails to construct leaves the previous
    // language and engine in place, still matching each other.
    language_ = language;
}

// The reference lasts only until the next SetLanguage, which destroys the engine; the members
// above fetch it anew on each call.
ScriptLanguageEngine& TScriptControl::Engine() {
    if (engine_ == nullptr) Fail("The Language property is not set");
    return *engine_;
}

DispatchObject* MakeScriptControl() {
    return new TScriptControl();
}

std::u16string RunScriptControl(const std::u16string& code, const std::u16string& expression,
                                const std::u16string& language) {
    try {
        const Variant control = CreateAutomationObject(u"ScriptControl");
        DispatchObject& object = *control.Dispatch();
        Variant languageArgument = Variant::FromText(language);
        // The order matters: without a language the next call raises, and the expression may read
        // what the code defined. In JavaScript, code "var x = 2;" with expression "x + 1" gives
        // "3".
        object.Invoke(u"Language", DispatchCall::PropertyPut, std::span<Variant>(&languageArgument, 1));
        Variant codeArgument = Variant::FromText(code);
        object.Invoke(u"ExecuteStatement", DispatchCall::Method, std::span<Variant>(&codeArgument, 1));
        Variant expressionArgument = Variant::FromText(expression);
        return object.Invoke(u"Eval", DispatchCall::Method, std::span<Variant>(&expressionArgument, 1))
            .ToText();
    } catch (...) {
        // A stop included: the run ends at its next statement.
        return std::u16string();
    }
}

}  // namespace kolvane
