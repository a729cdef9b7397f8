// The test program starts as the programs do: the built-in modules are in the engine's module
// list before any test makes a script.
#include "library/builtin_modules.h"

namespace {
const bool kModulesAdded = [] {
    kolvane::AddBuiltInModules();
    return true;
}();
}  // namespace
