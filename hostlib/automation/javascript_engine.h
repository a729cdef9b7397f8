// JavaScriptEngine: the script control's JavaScript, on a duktape heap of its own.
//
// The heap holds only the language's standard built-ins: no module loader, no file or network
// functions, so code run here reaches nothing outside the heap. A run that is stopped ends a
// running script: duktape's execution-timeout check (compiled in, see CMakeLists.txt) asks
// whether the run on this thread has been stopped, and the script fails at once; the control
// then unwinds the run as a stop.
#pragma once

#include <memory>

#include "hostlib/automation/script_engine.h"

namespace kolvane {

class JavaScriptEngine final : public ScriptLanguageEngine {
  public:
    JavaScriptEngine();
    ~JavaScriptEngine() override;

    void ExecuteStatement(std::u16string_view code) override;
    Variant Eval(std::u16string_view expression) override;
    Variant Run(std::u16string_view name, std::span<Variant> args) override;

  private:
    struct Heap;
    std::unique_ptr<Heap> heap_;
};

}  // namespace kolvane
