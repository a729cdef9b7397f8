// BasicEngine: the script control's "vbscript" language, run by the engine's own Basic grammar.
//
// Each piece of code the control is given is compiled as a script of its own whose parent is
// the script of the piece before, so later code sees every variable and function earlier code
// declared (the newest declaration of a name wins). The chain starts at a script holding only
// the built-in library: the host's global and per-run functions (files, processes, downloads)
// are not reachable from here.
#pragma once

#include <memory>
#include <vector>

#include "hostlib/automation/script_engine.h"

namespace kolvane {

class TfsScript;

class BasicEngine final : public ScriptLanguageEngine {
  public:
    BasicEngine();
    ~BasicEngine() override;

    void ExecuteStatement(std::u16string_view code) override;
    Variant Eval(std::u16string_view expression) override;
    Variant Run(std::u16string_view name, std::span<Variant> args) override;

  private:
    // The chain, oldest first; each script's parent is the one before it.
    std::vector<std::unique_ptr<TfsScript>> scripts_;
};

}  // namespace kolvane
