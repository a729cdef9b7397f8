// The built-in modules a program puts into the engine's module list at start-up: the function
// library first, the class bindings second. Every script made afterwards gets both (AddRTTI).
#pragma once

namespace kolvane {

// Appends the two built-in module factories to RTTIModules(), once per process.
void AddBuiltInModules();

}  // namespace kolvane
