// Preparing the engine's global unit: the constants and the type every script sees.
#include "hostlib/global/global_unit.h"

#include "engine/binding.h"

namespace kolvane {

void PrepareGlobalUnit(TfsScript& unit) {
    unit.Clear();
    unit.syntaxType_ = u"JS";
    // The separator of packed items, and the prefix that marks a regular-expression pattern.
    unit.AddConst(u"SplitStr", u"String", Variant::FromText(u"||"));
    unit.AddConst(u"UseRegStr", u"String", Variant::FromText(u"(reg)"));
    unit.AddType(u"ArrayString", TfsVarType::fvtArray);
    // The global functions (text, encoding, digest, file, process and system) are registered
    // here, with the global dispatcher as their handler, once that library exists.
}

}  // namespace kolvane
