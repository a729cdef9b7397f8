// Preparing the engine's global unit, the parent of every run's script object, as the window
// does at start-up: cleared, language "JS", the global constants, type and functions.
#pragma once

#include "engine/script.h"

namespace kolvane {

// Clears [unit] and registers the global library on it: SplitStr, UseRegStr, ArrayString and
// the global functions built so far.
void PrepareGlobalUnit(TfsScript& unit);

}  // namespace kolvane
