// The script control's Basic: the chain of scripts, compile errors in the automation form, and
// the stop check before every statement.
#include "hostlib/automation/basic_engine.h"

#include "engine/automation_error.h"
#include "engine/script.h"
#include "util/charset.h"
#include "util/stop_request.h"

namespace kolvane {

namespace {

constexpr const char16_t* kLanguage = u"Basic";
constexpr const char* kCompileSource = "Basic compilation error";

}  // namespace

BasicEngine::BasicEngine() {
    auto base = std::make_unique<TfsScript>();
    base->AddRTTI();
    base->syntaxType_ = kLanguage;
    // The code runs inside the calling run, whose stop sets only the caller's own flag: every
    // statement here checks it.
    base->SetOnRunLine([](TfsScript*, const std::u16string&, const std::u16string&) {
        ThrowIfStopRequested();
    });
    scripts_.push_back(std::move(base));
}

BasicEngine::~BasicEngine() {
    // Newest first, so that no script is left with a freed parent.
    while (!scripts_.empty()) scripts_.pop_back();
}

void BasicEngine::ExecuteStatement(std::u16string_view code) {
    auto script = std::make_unique<TfsScript>();
    script->SetParent(scripts_.back().get());
    script->syntaxType_ = kLanguage;
    script->SetText(code);
    if (!script->Compile()) {
        throw AutomationError(kDispatchException, kCompileSource,
                              TextToUtf8(script->errorMsg_ + u" (" + script->errorPos_ + u")"));
    }
    TfsScript* added = script.get();
    scripts_.push_back(std::move(script));
    added->Execute();
}

Variant BasicEngine::Eval(std::u16string_view expression) {
    TfsScript* last = scripts_.back().get();
    Variant result = last->Evaluate(expression);
    if (last->evaluteRiseError_) {
        throw AutomationError(kDispatchException, kCompileSource, TextToUtf8(result.ToText()));
    }
    return result;
}

Variant BasicEngine::Run(std::u16string_view name, std::span<Variant> args) {
    TfsCustomVariable* found = scripts_.back()->Find(name);
    if (found == nullptr || found->Kind() != TfsVariableKind::Proc) {
        throw AutomationError(kDispatchUnknownName, "", "");
    }
    const Variant params = Variant::MakeArray(std::span<const Variant>(args.data(), args.size()));
    return scripts_.back()->CallFunction2(static_cast<TfsProcVariable*>(found), params);
}

}  // namespace kolvane
