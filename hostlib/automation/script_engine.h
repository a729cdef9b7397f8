// ScriptLanguageEngine: one language behind the script control. The control keeps one engine
// while its Language stays the same; each engine keeps what the code defined (variables,
// functions) until the control is reset.
#pragma once

#include <span>
#include <string_view>

#include "engine/variant.h"

namespace kolvane {

class ScriptLanguageEngine {
  public:
    virtual ~ScriptLanguageEngine() = default;
    // Runs [code] at the top level; what it declares stays for later calls.
    virtual void ExecuteStatement(std::u16string_view code) = 0;
    // Adds [code] (declarations, usually functions) to the engine; it runs like a statement.
    virtual void AddCode(std::u16string_view code) { ExecuteStatement(code); }
    // The value of [expression].
    virtual Variant Eval(std::u16string_view expression) = 0;
    // Calls the function [name] with [args]; its value.
    virtual Variant Run(std::u16string_view name, std::span<Variant> args) = 0;
};

}  // namespace kolvane
