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

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/script.h"

namespace kolvane {

// Publishes [properties] for the host class [className]: binding the class (AddClass) imports
// them as members, in this order. Registering a class again replaces its table.
void RegisterPublishedProperties(std::u16string_view className,
                                 std::vector<TfsPublishedProperty> properties);

// The published properties registered for [className] (ignoring case), in their order; empty
// when the class publishes none.
std::vector<TfsPublishedProperty> PublishedPropertiesOf(std::u16string_view className);

// A published property of the host class [T] that reads and writes its data member [field]:
// text for a std::u16string member, Boolean for a bool, Integer for any other.
template <typename T, typename Field>
TfsPublishedProperty PublishedField(const char16_t* name, TfsPropertyKind kind,
                                    const char16_t* typeName, Field T::*field) {
    TfsPublishedProperty property;
    property.name = name;
    property.kind = kind;
    property.typeName = typeName;
    property.read = [field](HostObject& object) {
        const Field& value = dynamic_cast<T&>(object).*field;
        if constexpr (std::is_same_v<Field, std::u16string>) {
            return Variant::FromText(value);
        } else if constexpr (std::is_same_v<Field, bool>) {
            return Variant::FromBoolean(value);
        } else {
            return Variant::FromInteger(static_cast<std::int32_t>(value));
        }
    };
    property.write = [field](HostObject& object, const Variant& value) {
        Field& target = dynamic_cast<T&>(object).*field;
        if constexpr (std::is_same_v<Field, std::u16string>) {
            target = value.ToText();
        } else if constexpr (std::is_same_v<Field, bool>) {
            target = value.ToBoolean();
        } else {
            target = static_cast<Field>(value.ToInteger());
        }
    };
    return property;
}

// The name [syntax] declares, read without the tokenizer when the declaration starts in the
// plain form "word name" in ASCII: no "macro" prefix, nothing but blanks between the two words,
// no character above ASCII touching them. Empty for any other form, which must be read in full
// (ParseDeclaration).
std::u16string_view PlainDeclaredName(std::u16string_view syntax);

// A declaration string read into a variable: name, type, macro flag, parameters (its items).
std::unique_ptr<TfsCustomVariable> ParseDeclaration(std::u16string_view syntax, TfsScript* script);
// The same read straight into a method helper (name, type, macro flag and parameters), for the
// members of a class binding: no variable is built only to hand its parts over.
std::unique_ptr<TfsMethodHelper> ParseMethodDeclaration(std::u16string_view syntax,
                                                        TfsScript* script);

// --- Host tables ------------------------------------------------------------------------------
// Every library registers itself the same way: a table of rows, each pairing a declaration (or
// a member) with the code that answers it. A row's handler is stored in its helper when the
// row is registered, so a call goes straight to it: no name comparison, no tag switch.

// One host function: its declaration string, its handler, the category it is listed under and
// the one line that says what it does (shown by the editor's help and the library reference).
struct TfsFunctionRow {
    const char16_t* declaration;
    TfsHostMethod handler;
    const char16_t* category = u"";
    const char16_t* summary = u"";
};

// How a member row is added to its class binding.
enum class TfsMemberKind : std::uint8_t {
    Method,           // a declaration string
    Constructor,      // "constructor Create(...)": its value is the new object's handle
    Property,         // a plain property: getter, setter (none: read-only)
    IndexProperty,    // a property with parameters: read and write handlers
    DefaultProperty,  // an indexed property that is the class's default property
};

// One member of a bound class. Build rows with the functions below.
struct TfsMemberRow {
    TfsMemberKind kind;
    const char16_t* text;        // the declaration, or the property's name
    const char16_t* parameters;  // an indexed property's comma-separated parameter types
    const char16_t* type;        // a property's type name
    TfsHostMethod method;        // a method's handler, an indexed property's read
    TfsHostMethod indexWrite;    // an indexed property's write (nullptr: read-only)
    TfsHostGetter getter;        // a plain property's read
    TfsHostSetter setter;        // a plain property's write (nullptr: read-only)
};

constexpr TfsMemberRow Method(const char16_t* declaration, TfsHostMethod handler) {
    return {TfsMemberKind::Method, declaration, nullptr, nullptr, handler, nullptr, nullptr,
            nullptr};
}
constexpr TfsMemberRow Constructor(const char16_t* declaration, TfsHostMethod handler) {
    return {TfsMemberKind::Constructor, declaration, nullptr, nullptr, handler, nullptr, nullptr,
            nullptr};
}
constexpr TfsMemberRow Property(const char16_t* name, const char16_t* type, TfsHostGetter getter,
                                TfsHostSetter setter = nullptr) {
    return {TfsMemberKind::Property, name, nullptr, type, nullptr, nullptr, getter, setter};
}
constexpr TfsMemberRow IndexProperty(const char16_t* name, const char16_t* parameters,
                                     const char16_t* type, TfsHostMethod read,
                                     TfsHostMethod write = nullptr) {
    return {TfsMemberKind::IndexProperty, name, parameters, type, read, write, nullptr, nullptr};
}
constexpr TfsMemberRow DefaultProperty(const char16_t* name, const char16_t* parameters,
                                       const char16_t* type, TfsHostMethod read,
                                       TfsHostMethod write = nullptr) {
    return {TfsMemberKind::DefaultProperty, name, parameters, type, read, write, nullptr,
            nullptr};
}

// One bound class: its name, its ancestor's name, the factory of its instances (nullptr: the
// class makes none), its members in registration order, what the library adds to the binding
// once they are in (nullptr: nothing) and the one line that says what the class is for.
struct TfsClassRow {
    const char16_t* name;
    const char16_t* ancestor;
    std::unique_ptr<HostObject> (*factory)();
    std::span<const TfsMemberRow> members;
    void (*complete)(TfsClassVariable& binding) = nullptr;
    const char16_t* summary = u"";
};

// Registers [rows] on [script] in order, every handler receiving [context]. A declaration whose
// name is already visible is still added (the newest hides the older). A row without a handler
// holds the place of a function whose library is not built: it is skipped. The rows must outlive
// [script]: each helper is built from its row when the script first needs it.
void AddFunctions(TfsScript& script, std::span<const TfsFunctionRow> rows,
                  void* context = nullptr);
// Adds [member] to [binding]; the handlers receive [context]. Returns the new helper.
TfsCustomHelper* AddMember(TfsClassVariable& binding, const TfsMemberRow& member,
                           void* context = nullptr);
// Binds the class [row] on [script] with its members (nothing when the name is visible). The
// row must outlive [script]: the binding is built from it when the script first needs it.
void AddClass(TfsScript& script, const TfsClassRow& row, void* context = nullptr);

}  // namespace kolvane
