// The global unit as the programs prepare it, for tests that run scripts: the global function
// table over a host with no editor and no window.
#pragma once

namespace kolvane {

// Clears the engine's global unit and registers the global library on it.
void PrepareGlobalUnitForTests();

}  // namespace kolvane
