// TfsSysFunctions: the engine's built-in library module, registered on the global unit.
//
// It provides what every script relies on: the basic type names, the constants True, False,
// nil and Null with the Variant type codes, the exception variables, and the helpers that
// designators use for elements of Variant arrays ("__ArrayHelper") and characters of strings
// ("__StringHelper"). The library's conversion, string, date and arithmetic functions are
// registered here as well once they exist.
#pragma once

#include <memory>

#include "engine/script.h"

namespace kolvane {

class TfsSysFunctions : public TfsRTTIModule {
  public:
    // Registers the module's items into [script].
    explicit TfsSysFunctions(TfsScript* script);
};

// Makes the module for [script] (the factory RTTIModules holds).
std::unique_ptr<TfsRTTIModule> MakeSysFunctions(TfsScript* script);

}  // namespace kolvane
