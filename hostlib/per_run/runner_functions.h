// The runner-side script library: the classes, objects and functions each run registers on
// its own script object, every call-back bound to the run (RunServices) executing the script.
#pragma once

#include <span>

#include "engine/binding.h"
#include "engine/script.h"

namespace kolvane {

class RunServices;

// Registers the runner library on [script] in its fixed order, bound to [runner].
void RegisterRunnerLibrary(TfsScript& script, RunServices& runner);

// The function table in registration order (without CreateReg, which goes with its class), for
// the library reference.
std::span<const TfsFunctionRow> RunnerFunctionRows();

}  // namespace kolvane
