// The runner-side script library: the classes, objects and functions each run registers on
// its own script object, every call-back bound to the runner (TKolvane) executing the script.
#pragma once

#include <cstdint>
#include <string>

#include "engine/script.h"
#include "engine/variant.h"

namespace kolvane {

class TKolvane;

// The branch of each function of the runner library, fixed when the function is registered,
// so that a call switches on it instead of comparing names.
enum class RunnerFunction : int {
    kNone = 0,
    kCreateReg,
    kLg,
    kEcho,
    kPrint,
    kSleep,
    kAlert,
    kInput,
    kSave,
    kDown,
    kStop,
    kClearDownCache,
    kHtml2Txt,
    kSetProxy,
    kRegMatch,
    kRegMatchs,
    kRegReplace,
    kRegReplaces,
    kRegPick,
    kSplitPick,
    kRunJs,
    kRunVB,
    kCreateConnection,
    kConnectDB,
    kCreateQuery,
};

// Registers the runner library on [script] in its fixed order, bound to [runner].
void RegisterRunnerLibrary(TfsScript& script, TKolvane& runner);

// Answers a call of a runner function: [caller] is the registered function, its tag the
// branch. The result starts as the empty text, so a procedure yields "".
Variant CallRunnerFunction(TKolvane& runner, std::int32_t instance, TfsClassVariable* classType,
                           const std::u16string& methodName, TfsMethodHelper& caller);

}  // namespace kolvane
