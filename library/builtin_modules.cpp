// AddBuiltInModules: the module list the programs start with.
#include "library/builtin_modules.h"

#include <mutex>

#include "engine/script.h"
#include "library/class_bindings.h"
#include "library/sys_functions.h"

namespace kolvane {

void AddBuiltInModules() {
    static std::once_flag added;
    std::call_once(added, [] {
        RTTIModules().push_back([](TfsScript* script) { return MakeSysFunctions(script); });
        RTTIModules().push_back([](TfsScript* script) { return MakeClassBindings(script); });
    });
}

}  // namespace kolvane
