// TObject and TPersistent: the roots of the general classes scripts create through the class
// bindings (lists, string lists, streams, components, XML items), and the message texts those
// classes raise.
//
// Ownership: an object a script makes with a constructor belongs to the script (ScriptOwned)
// until the script frees it; an object inside a container (an XML item under its parent, a
// component under its owner) belongs to that container. Anything else belongs to the host,
// which a script's Free leaves alone (see CanBeFreedByScript).
#pragma once

#include <string>

#include "engine/object_handles.h"

namespace kolvane {

// The message texts of the general classes, with their error classes.
inline constexpr const char* kListErrorClass = "EListError";
inline constexpr const char* kListIndexOutOfBounds = "List index out of bounds (%d)";
inline constexpr const char* kDuplicateString = "String list does not allow duplicates";
inline constexpr const char* kSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* kAbstractErrorClass = "EAbstractError";
inline constexpr const char* kAbstractError = "Abstract Error";
inline constexpr const char* kAssignErrorClass = "EConvertError";
inline constexpr const char* kAssignError = "Cannot assign a %s to a %s";
inline constexpr const char* kReadErrorClass = "EReadError";
inline constexpr const char* kReadError = "Stream read error";
inline constexpr const char* kInvalidOperationClass = "EInvalidOperation";
inline constexpr const char* kInvalidCastClass = "EInvalidCast";
inline constexpr const char* kInvalidCast = "Invalid class typecast";
inline constexpr const char* kRangeErrorClass = "ERangeError";
inline constexpr const char* kRangeError = "Range check error";
// Moving an XML item below itself, or moving a document's root, would break the tree.
inline constexpr const char* kXmlItemCannotMove = "Cannot move item %s there";
// A component cannot own itself or one of its owners.
inline constexpr const char* kComponentOwnerLoop = "Component %s cannot own its own owner";

// Raises "List index out of bounds (%d)" (EListError) for [index].
[[noreturn]] void RaiseListIndexError(long long index);
// Raises "Abstract Error" (EAbstractError).
[[noreturn]] void RaiseAbstractError();
// Raises "Cannot assign a SOURCE to a TARGET" (EConvertError) with the two class names.
[[noreturn]] void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass);

// The base object of the general classes.
class TObject : public HostObject {
  public:
    std::string ClassName() const override { return "TObject"; }

    // Whether a script's Free may delete this object: it is the script's own, or a container
    // owns it and deleting it takes it out of the container first.
    virtual bool CanBeFreedByScript() const { return scriptOwned_; }

    // Made by a script's constructor call: the script frees it.
    bool scriptOwned_ = false;
};

// An object whose state can be copied from another (Assign).
class TPersistent : public TObject {
  public:
    std::string ClassName() const override { return "TPersistent"; }

    // Copies the state of [source] into this object; when this class does not know the
    // source, the source is asked to copy itself into this one (AssignTo). A null source
    // counts as the class "nil".
    virtual void Assign(TPersistent* source);

  protected:
    // Copies this object's state into [target]; raises the assignment error when it can't.
    virtual void AssignTo(TPersistent* target);
};

}  // namespace kolvane
