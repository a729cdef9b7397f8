// The one line kolvane-run writes for the error that ended a run, on standard error and, under
// --dap, as an output event of the error category.
#pragma once

#include <string>

#include "runner/kolvane_runner.h"

namespace kolvane {

// "SCRIPT:LINE:COLUMN: MESSAGE", the way compilers report theirs, so that editors and terminals
// can jump to it. SCRIPT is the included unit's name when the error lies in one, else
// [scriptName]; the line and column are left out when unknown; breaks in the message become
// blanks.
std::string ErrorLocationLine(const TKolvane::ErrorLocation& location,
                              const std::string& scriptName);

}  // namespace kolvane
