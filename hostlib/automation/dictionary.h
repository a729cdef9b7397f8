// TDictionary: the "Scripting.Dictionary" automation class, a map of keys to items that keeps
// the order in which keys were added.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "hostlib/automation/automation_object.h"

namespace kolvane {

class TDictionary final : public TAutomationObject {
  public:
    TDictionary() : TAutomationObject("Scripting.Dictionary") {}

    Variant Invoke(std::u16string_view name, DispatchCall call, std::span<Variant> args) override;

    // The lookup text of [key]: keys of different kinds never meet (the number 1 is not the
    // text "1"), and with CompareMode 1 (text) letters compare without case.
    std::u16string KeyText(const Variant& key) const;
    // The position of [key], or -1.
    std::ptrdiff_t IndexOf(const Variant& key) const;
    // Adds [key] with [item] at the end.
    void Append(const Variant& key, const Variant& item);
    // Rebuilds the index after entries moved.
    void Reindex();

    std::vector<std::pair<Variant, Variant>> entries_;
    std::unordered_map<std::u16string, std::size_t> index_;
    std::int32_t compareMode_ = 0;
};

// Makes a new dictionary (the class's factory).
DispatchObject* MakeDictionary();

}  // namespace kolvane
