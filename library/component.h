// TComponent with its ownership tree, TCollection with its items, and the form, data module
// and frame bases a host derives its bound forms from (AddComponent tells them apart).
//
// A component may have an owner, which owns it: freeing the owner frees the components it
// owns, and freeing an owned component takes it out of its owner's list first. Name and Tag
// are published (RegisterComponentProperties), so binding the class imports them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform_object.h"

namespace kolvane {

class TComponent : public TPersistent {
  public:
    TComponent() = default;
    // Frees the owned components (last first), then leaves the owner's list.
    ~TComponent() override;
    std::string ClassName() const override { return "TComponent"; }
    // An owned component is freed out of its owner's list.
    bool CanBeFreedByScript() const override { return scriptOwned_ || owner_ != nullptr; }
    bool HeldByContainer() const override { return owner_ != nullptr; }

    // Moves this component under [owner] (nullptr: no owner). Raises when [owner] is this
    // component or one it owns, directly or not.
    void SetOwner(TComponent* owner);
    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    // The owned component at [index].
    TComponent* Components(int index) const;
    TObject* OwnedComponent(std::u16string_view name) const override;

    const std::u16string& Name() const { return name_; }
    void SetName(std::u16string_view name) { name_ = name; }
    std::int32_t Tag() const { return tag_; }
    void SetTag(std::int32_t tag) { tag_ = tag; }

  private:
    std::u16string name_;
    std::int32_t tag_ = 0;
    TComponent* owner_ = nullptr;          // refers only
    std::vector<TComponent*> components_;  // owned
};

// Publishes TComponent's Name and Tag to the class bindings (idempotent).
void RegisterComponentProperties();

// The bases of host forms, data modules and frames. They have no window here; a binding uses
// them only to know which kind of container a component is.
class TForm : public TComponent {
  public:
    std::string ClassName() const override { return "TForm"; }
};
class TDataModule : public TComponent {
  public:
    std::string ClassName() const override { return "TDataModule"; }
};
class TFrame : public TComponent {
  public:
    std::string ClassName() const override { return "TFrame"; }
};

class TCollection;

// An item of a collection, owned by it.
class TCollectionItem : public TPersistent {
  public:
    // Leaves its collection's list.
    ~TCollectionItem() override;
    std::string ClassName() const override { return "TCollectionItem"; }
    bool CanBeFreedByScript() const override { return scriptOwned_ || collection_ != nullptr; }
    bool HeldByContainer() const override { return collection_ != nullptr; }
    TCollection* Collection() const { return collection_; }

  private:
    friend class TCollection;
    TCollection* collection_ = nullptr;  // refers only
};

// An owned list of items. A collection that a script creates has no item class: it stays
// empty, and Count, Items and Clear work on that empty list.
class TCollection : public TPersistent {
  public:
    ~TCollection() override { Clear(); }
    std::string ClassName() const override { return "TCollection"; }

    // Appends [item] and takes it over; returns it.
    TCollectionItem* Add(std::unique_ptr<TCollectionItem> item);
    // Frees every item.
    void Clear();
    int Count() const { return static_cast<int>(items_.size()); }
    // The item at [index].
    TCollectionItem* Items(int index) const;
    // Copies another collection by assigning each of its items to a new item of the same
    // class as this collection's [itemFactory_] makes; anything else as TPersistent.
    void Assign(TPersistent* source) override;

    // Makes the items of Assign (none: a collection without an item class, which can copy
    // only an empty collection).
    std::function<std::unique_ptr<TCollectionItem>()> itemFactory_;

  private:
    friend class TCollectionItem;
    std::vector<TCollectionItem*> items_;  // owned
};

}  // namespace kolvane
