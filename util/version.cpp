// The program version, compiled from the project's CMake version.
#include "util/version.h"

namespace kolvane {

const char* ProgramVersion() { return KOLVANE_VERSION; }

}  // namespace kolvane
