// The registry of automation classes: programmatic identifiers (ProgIDs such as
// "Scripting.Dictionary") mapped to the code that makes a new object of the class.
//
// The engine and the built-in library create automation objects by ProgID (CreateOleObject,
// CREATEOBJECT) without knowing any class: the host libraries fill this registry when the
// programs start. An identifier nobody registered fails as an unregistered class does.
#pragma once

#include <string_view>

#include "engine/automation_error.h"
#include "engine/dispatch.h"
#include "engine/variant.h"

namespace kolvane {

// Makes a new object of one automation class (never nullptr; raises kolvane::Error on failure).
using AutomationFactory = DispatchObject* (*)();

// Registers [factory] under [progId] (compared without regard to ASCII case); a later
// registration of the same identifier replaces the earlier one. Call at start-up, before runs.
void RegisterAutomationClass(std::u16string_view progId, AutomationFactory factory);

// A new object of the class registered under [progId], as a Dispatch value. An unknown
// identifier raises EOleSysError "Invalid class string".
Variant CreateAutomationObject(std::u16string_view progId);

}  // namespace kolvane
