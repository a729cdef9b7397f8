// The test program starts as the programs do: the built-in modules are in the engine's module
// list and the automation classes in their registry before any test makes a script.
#include "hostlib/automation/automation_library.h"
#include "library/builtin_modules.h"

namespace {
const bool kModulesAdded = [] {
    kolvane::AddBuiltInModules();
    kolvane::RegisterAutomationClasses();
    return true;
}();
}  // namespace
