// TList: references by handle, in order.
#include "library/object_list.h"

#include <algorithm>

#include "engine/messages.h"

namespace kolvane {

// Keeps plain handles in a vector and turns a wrong index into a script error before the vector,
// which does not check it, is touched; a search that finds nothing answers -1 instead of raising.
void TList::CheckIndex(int index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

int TList::Add(std::int32_t item) {
    items_.push_back(item);
    return Count() - 1;
}

void TList::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

int TList::IndexOf(std::int32_t item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void TList::Insert(int index, std::int32_t item) {
    // Count itself is a valid index here, unlike in CheckIndex: inserting 9 at 2 into (5, 7)
    // appends it.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    items_.insert(items_.begin() + index, item);
}

int TList::Remove(std::int32_t item) {
    const int index = IndexOf(item);
    if (index >= 0) items_.erase(items_.begin() + index);
    return index;
}

std::int32_t TList::Items(int index) const {
    CheckIndex(index);
    return items_[index];
}

void TList::SetItems(int index, std::int32_t item) {
    CheckIndex(index);
    items_[index] = item;
}

}  // namespace kolvane
