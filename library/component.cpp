// TComponent ownership, the published Name and Tag, and TCollection with its items.
#include "library/component.h"

#include <algorithm>

#include "engine/binding.h"
#include "engine/messages.h"
#include "engine/variables.h"
#include "engine/variant.h"
#include "util/charset.h"
#include "util/error.h"

namespace kolvane {

namespace {

// Takes [item] out of [list] (the last occurrence; owned lists hold each item once).
template <typename T>
void Unlink(std::vector<T*>& list, T* item) {
    // Searching from the end finds the item at the first step when an owner frees its last entry.
    // erase needs a forward iterator, and a reverse iterator's base() lies one past its element,
    // hence the std::next: for the last of three items, found.base() is end(), while
    // std::next(found).base() is index 2. An item that is not in the list changes nothing.
    const auto found = std::find(list.rbegin(), list.rend(), item);
    if (found != list.rend()) list.erase(std::next(found).base());
}

// [object] as a component; raises "Invalid class typecast" for any other object.
TComponent& AsComponent(HostObject& object) {
    auto* component = dynamic_cast<TComponent*>(&object);
    if (component == nullptr) Raise(kInvalidCastClass, kInvalidCast);
    return *component;
}

}  // namespace

// --- TComponent ------------------------------------------------------------------------------

TComponent::~TComponent() {
    // Each owned component leaves this list as it is destroyed, so take them from the end.
    while (!components_.empty()) delete components_.back();
    // The owner's destructor loop ends only because each component removes itself here. owner_
    // must still point to a live owner at this moment.
    if (owner_ != nullptr) Unlink(owner_->components_, this);
}

void TComponent::SetOwner(TComponent* owner) {
    if (owner == owner_) return;
    // Walks up from the new owner before anything changes, so a raise leaves the tree as it was.
    // If A owns B and B owns C, A.SetOwner(C) visits C, B, then A and raises. A null owner skips
    // the walk.
    for (TComponent* above = owner; above != nullptr; above = above->owner_) {
        if (above == this) {
            Raise(kInvalidOperationClass, FormatMessage1(kComponentOwnerLoop, name_));
        }
    }
    // Leaves the old list while owner_ still names it; a component left in two lists would be
    // deleted by both owners.
    if (owner_ != nullptr) Unlink(owner_->components_, this);
    owner_ = owner;
    if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return components_[index];
}

TObject* TComponent::OwnedComponent(std::u16string_view name) const {
    const std::u16string wanted = UpperCaseName(name);
    // Looks at directly owned components only, not at theirs. SetName does not check for
    // duplicates, so of two equal names the one added first is found.
    for (TComponent* component : components_) {
        if (UpperCaseName(component->name_) == wanted) return component;
    }
    return nullptr;
}

void RegisterComponentProperties() {
    std::vector<TfsPublishedProperty> properties;
    TfsPublishedProperty name;
    name.name = u"Name";
    name.kind = TfsPropertyKind::WideString;
    name.typeName = u"String";
    // The accessors receive a plain HostObject, so each goes through AsComponent, which raises for
    // an object that is no component.
    name.read = [](HostObject& object) { return Variant::FromText(AsComponent(object).Name()); };
    name.write = [](HostObject& object, const Variant& value) {
        AsComponent(object).SetName(value.ToText());
    };
    properties.push_back(std::move(name));
    TfsPublishedProperty tag;
    tag.name = u"Tag";
    tag.kind = TfsPropertyKind::Ordinal;
    tag.typeName = u"Integer";
    tag.read = [](HostObject& object) { return Variant::FromInteger(AsComponent(object).Tag()); };
    tag.write = [](HostObject& object, const Variant& value) {
        AsComponent(object).SetTag(value.ToInteger());
    };
    properties.push_back(std::move(tag));
    RegisterPublishedProperties(u"TComponent", std::move(properties));
}

// --- TCollection -----------------------------------------------------------------------------

TCollectionItem::~TCollectionItem() {
    if (collection_ != nullptr) Unlink(collection_->items_, this);
}

TCollectionItem* TCollection::Add(std::unique_ptr<TCollectionItem> item) {
    TCollectionItem* added = item.release();
    // The back pointer lets the item's destructor find the list it has to leave; Clear depends on
    // that.
    added->collection_ = this;
    items_.push_back(added);
    return added;
}

// Deletes from the end; each item's destructor shortens items_, which is what ends the loop.
void TCollection::Clear() {
    while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return items_[index];
}

void TCollection::Assign(TPersistent* source) {
    auto* collection = dynamic_cast<TCollection*>(source);
    if (collection == nullptr) {
        TPersistent::Assign(source);
        return;
    }
    // Without this return, Clear would free the very items that are to be copied.
    if (collection == this) return;
    // Checked before Clear, so a refused copy keeps the present items. An empty source needs no
    // factory, since the loop below then never calls it.
    if (collection->Count() > 0 && !itemFactory_) {
        RaiseAssignError(collection->Items(0)->ClassName(), ClassName());
    }
    Clear();
    // The new item joins the collection before it is filled, so it already has an owner if its
    // Assign raises.
    for (TCollectionItem* item : collection->items_) Add(itemFactory_())->Assign(item);
}

}  // namespace kolvane
