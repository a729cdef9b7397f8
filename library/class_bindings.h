// TFunctions: the engine's second built-in module. It gives every script the general classes
// (TObject, TPersistent, TCollectionItem, TCollection, TList, TStrings, TStringList, TStream,
// TFileStream, TMemoryStream, TComponent, TfsXMLItem, TfsXMLDocument), the file-mode and seek
// constants and the TDuplicates and TPrinterOrientation enumerations.
//
// Each class is a row of one table whose members name their handlers (a method's, a property's
// getter and setter, an indexed property's read and write), stored in the member's helper at
// registration, so a call goes straight to its code. Objects travel as Integer handles; a new
// object is made by the binding of the class the script named (its factory) and completed by the
// constructor member, and belongs to the script until it calls Free.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/binding.h"
#include "engine/script.h"

namespace kolvane {

class TFunctions : public TfsRTTIModule {
  public:
    // Registers the constants, enumerations and classes into [script], in that order.
    explicit TFunctions(TfsScript* script);
};

// The class table in registration order, for the library reference.
std::span<const TfsClassRow> ClassBindingRows();

// The module factory RTTIModules() lists after the built-in function library.
std::unique_ptr<TfsRTTIModule> MakeClassBindings(TfsScript* script);

}  // namespace kolvane
