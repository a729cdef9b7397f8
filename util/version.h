// The program version, one text for kolvane-run --version, the window's About and the package.
#pragma once

namespace kolvane {

// The version as "MAJOR.MINOR.PATCH", set by the project in CMake.
const char* ProgramVersion();

}  // namespace kolvane
