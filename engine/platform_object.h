// TObject and TPersistent: the roots of the general classes scripts create through the class
// bindings (lists, string lists, streams, components, XML items). The texts they raise are in
// the message catalogue (messages.h).
//
// Ownership: an object a script makes with a constructor belongs to the script (ScriptOwned)
// until the script frees it; an object inside a container (an XML item under its parent, a
// component under its owner) belongs to that container. Anything else belongs to the host,
// which a script's Free leaves alone (see CanBeFreedByScript).
#pragma once

#include <string>
#include <string_view>

#include "engine/object_handles.h"

namespace kolvane {

// The base object of the general classes.
class TObject : public HostObject {
  public:
    std::string ClassName() const override { return "TObject"; }

    // Whether a script's Free may delete this object: it is the script's own, or a container
    // owns it and deleting it takes it out of the container first.
    virtual bool CanBeFreedByScript() const { return scriptOwned_; }

    // Whether a container (a parent item, an owner, a collection, a document) holds this
    // object and frees it with itself.
    virtual bool HeldByContainer() const { return false; }

    // The component this object owns under [name] (compared without regard to case), for a
    // designator that names it as a member; nullptr when there is none.
    virtual TObject* OwnedComponent(std::u16string_view name) const {
        static_cast<void>(name);
        return nullptr;
    }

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
