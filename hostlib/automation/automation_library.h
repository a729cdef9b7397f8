// RegisterAutomationClasses: puts the built-in automation classes into the engine's ProgID
// registry. The programs call it once at start-up, next to AddBuiltInModules.
#pragma once

namespace kolvane {

void RegisterAutomationClasses();

}  // namespace kolvane
