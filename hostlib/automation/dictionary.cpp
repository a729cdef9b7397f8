// Scripting.Dictionary: Add, Exists, Item, Key, Items, Keys, Remove, RemoveAll, Count,
// CompareMode.
#include "hostlib/automation/dictionary.h"

#include "engine/variables.h"

namespace kolvane {

namespace {

using Self = TDictionary;

// The entries' keys or items as a one-dimensional array with low bound 0.
Variant ColumnArray(const Self& self, bool keys) {
    std::vector<Variant> elements;
    elements.reserve(self.entries_.size());
    // Both columns follow the order of entries_, so element i of Keys belongs to element i of
    // Items.
    for (const auto& [key, item] : self.entries_) elements.push_back(keys ? key : item);
    return Variant::MakeArray(std::span<const Variant>(elements));
}

Variant Add(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 2);
    // Unlike a write through Item, which replaces the old value, Add refuses a key that is already
    // there.
    if (self.IndexOf(args[0]) >= 0) {
        self.Fail("This key is already associated with an element of this collection");
    }
    self.Append(args[0], args[1]);
    return Variant();
}

Variant Exists(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    return Variant::FromBoolean(self.IndexOf(args[0]) >= 0);
}

// Reading an absent key adds it with an empty item, as the class always has.
Variant Item(Self& self, DispatchCall call, std::span<Variant> args) {
    // A write brings the key and the new value, a read only the key.
    RequireArguments(args, call == DispatchCall::PropertyPut ? 2 : 1);
    std::ptrdiff_t at = self.IndexOf(args[0]);
    if (call == DispatchCall::PropertyPut) {
        if (at < 0) {
            self.Append(args[0], args[1]);
        } else {
            self.entries_[static_cast<std::size_t>(at)].second = args[1];
        }
        return Variant();
    }
    if (at < 0) {
        self.Append(args[0], Variant());
        // Append puts the new entry last, so its position is known without a second lookup.
        at = static_cast<std::ptrdiff_t>(self.entries_.size() - 1);
    }
    return self.entries_[static_cast<std::size_t>(at)].second;
}

// Key(old) = new renames a key in place.
Variant Key(Self& self, DispatchCall call, std::span<Variant> args) {
    // Key can only be written; reading it fails with "Member not found."
    if (call != DispatchCall::PropertyPut) RaiseMemberNotFound();
    RequireArguments(args, 2);
    const std::ptrdiff_t at = self.IndexOf(args[0]);
    if (at < 0) self.Fail("Element not found");
    // The lookup also raises if the new key is an array or an object, and it does so before the
    // entry has changed.
    if (self.IndexOf(args[1]) >= 0) {
        self.Fail("This key is already associated with an element of this collection");
    }
    self.entries_[static_cast<std::size_t>(at)].first = args[1];
    // The index still holds the old key's text, so it must be rebuilt before the next lookup.
    self.Reindex();
    return Variant();
}

Variant Items(Self& self, DispatchCall, std::span<Variant>) {
    return ColumnArray(self, false);
}

Variant Keys(Self& self, DispatchCall, std::span<Variant>) {
    return ColumnArray(self, true);
}

Variant Remove(Self& self, DispatchCall, std::span<Variant> args) {
    RequireArguments(args, 1);
    const std::ptrdiff_t at = self.IndexOf(args[0]);
    if (at < 0) self.Fail("Element not found");
    self.entries_.erase(self.entries_.begin() + at);
    // Every entry behind the removed one moves down by one: without the first of three, positions
    // 1 and 2 become 0 and 1, and the index must follow.
    self.Reindex();
    return Variant();
}

Variant RemoveAll(Self& self, DispatchCall, std::span<Variant>) {
    self.entries_.clear();
    self.index_.clear();
    return Variant();
}

Variant Count(Self& self, DispatchCall call, std::span<Variant>) {
    if (call == DispatchCall::PropertyPut) RaiseMemberNotFound();
    return Variant::FromInteger(static_cast<std::int32_t>(self.entries_.size()));
}

// The comparison may change only while the dictionary is empty.
Variant CompareMode(Self& self, DispatchCall call, std::span<Variant> args) {
    if (call != DispatchCall::PropertyPut) return Variant::FromInteger(self.compareMode_);
    // The index holds key texts made under the current mode; changing it with entries present
    // would leave texts that later lookups no longer match.
    if (!self.entries_.empty()) self.Fail("Invalid procedure call or argument");
    // Only 1 makes KeyText ignore case; any other number compares exactly.
    self.compareMode_ = PutValue(args).ToInteger();
    return Variant();
}

constexpr TAutomationObject::Member<Self> kMembers[] = {
    {u"Add", Add},       {u"Exists", Exists},       {u"Item", Item},
    {u"Key", Key},       {u"Items", Items},         {u"Keys", Keys},
    {u"Remove", Remove}, {u"RemoveAll", RemoveAll}, {u"Count", Count},
    {u"CompareMode", CompareMode},
};

}  // namespace

Variant TDictionary::Invoke(std::u16string_view name, DispatchCall call,
                            std::span<Variant> args) {
    return Dispatch<Self>(*this, kMembers, name, call, args);
}

// Builds the text under which a key is indexed. The leading letter keeps kinds apart: the string
// "1" becomes "s1" and the number 1 becomes "n1", so both can be keys at once. In mode 1 "Ab" and
// "AB" both become "SAB" and meet.
std::u16string TDictionary::KeyText(const Variant& key) const {
    if (key.IsArray() || key.IsDispatch()) Fail("Invalid procedure call or argument");
    std::u16string text;
    if (key.IsString()) {
        text = u"s";
    } else if (key.IsNumber()) {
        // Numbers of any width are one key when equal: 1 and 1.0 meet.
        text = u"n";
    } else {
        // Null and Empty have no text of their own, so the kind is what tells them apart.
        text = u"k" + std::u16string(1, static_cast<char16_t>(key.Kind()));
    }
    text += key.IsNull() || key.IsEmpty() ? std::u16string() : key.ToText();
    return compareMode_ == 1 ? UpperCaseName(text) : text;
}

// Returns the position in entries_, or -1 when the key is absent; raises for an array or object
// key.
std::ptrdiff_t TDictionary::IndexOf(const Variant& key) const {
    auto found = index_.find(KeyText(key));
    return found == index_.end() ? -1 : static_cast<std::ptrdiff_t>(found->second);
}

// The caller must have found the key absent: emplace keeps an existing index row, so a duplicate
// would add an entry no lookup reaches. The position is taken before the entry is added, when the
// size is still the new entry's place.
void TDictionary::Append(const Variant& key, const Variant& item) {
    index_.emplace(KeyText(key), entries_.size());
    entries_.emplace_back(key, item);
}

// Goes through all entries, so renaming or removing a key costs time in proportion to their
// number.
void TDictionary::Reindex() {
    index_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i) index_.emplace(KeyText(entries_[i].first), i);
}

DispatchObject* MakeDictionary() {
    return new TDictionary();
}

}  // namespace kolvane
