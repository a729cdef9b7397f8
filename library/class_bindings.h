// TFunctions: the engine's second built-in module. It gives every script the general classes
// (TObject, TPersistent, TCollectionItem, TCollection, TList, TStrings, TStringList, TStream,
// TFileStream, TMemoryStream, TComponent, TfsXMLItem, TfsXMLDocument), the file-mode and seek
// constants and the TDuplicates and TPrinterOrientation enumerations.
//
// Every member is registered with a tag naming its branch, so a call switches on the tag
// instead of comparing class and member names. Objects travel as Integer handles; a new object
// is made by the binding of the class the script named (its factory) and completed by the
// constructor member, and belongs to the script until it calls Free.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/script.h"

namespace kolvane {

class TFunctions : public TfsRTTIModule {
  public:
    // Registers the constants, enumerations and classes into [script], in that order.
    explicit TFunctions(TfsScript* script);

    // Methods, constructors and indexed properties of every class (the branch is the
    // caller's tag; [methodName] ends in ".SET" for an indexed-property write).
    static Variant CallClassMember(std::int32_t instance, TfsClassVariable* classType,
                                   const std::u16string& methodName, TfsMethodHelper& caller);
    // Plain property reads; [member] is the branch chosen at registration.
    static Variant GetClassProperty(std::int32_t instance, TfsClassVariable* classType,
                                    const std::u16string& propName, int member);
    // Plain property writes.
    static void SetClassProperty(std::int32_t instance, TfsClassVariable* classType,
                                 const std::u16string& propName, const Variant& value, int member);
};

// The module factory RTTIModules() lists after the built-in function library.
std::unique_ptr<TfsRTTIModule> MakeClassBindings(TfsScript* script);

}  // namespace kolvane
