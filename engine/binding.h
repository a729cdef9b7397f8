// The binding interface: how the host adds types, constants, variables, enumerations, host
// functions and classes to a script object, and the declaration strings that describe host
// functions ("function replace(s,s1,s2:string;icase:boolean=true):string").
//
// Host call-back contract (TfsMethodHelper): the call-back receives the instance (an object
// handle, 0 for global functions), the bound class (nullptr for global functions), the
// upper-cased name (+ ".GET"/".SET" for indexed properties) and the helper itself, through
// which it reads ParamValues(i) (the argument, or the declared default when omitted),
// writes SetParamValues(i, v) (copied back to the caller's variable for a var parameter),
// and reaches Count(), Params(i) and Prog(). The call-back's result is the call's value.
// The operations themselves are members of TfsScript (script.h); they are implemented here.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/script.h"

namespace kolvane {

// Publishes [properties] for the host class [className]: binding the class (AddClass) imports
// them as members, in this order. Registering a class again replaces its table.
void RegisterPublishedProperties(std::u16string_view className,
                                 std::vector<TfsPublishedProperty> properties);

// A declaration string read into a variable: name, type, macro flag, parameters (its items).
std::unique_ptr<TfsCustomVariable> ParseDeclaration(std::u16string_view syntax, TfsScript* script);

}  // namespace kolvane
