// TList: an ordered list of object references that scripts fill and read.
//
// The list holds references, not objects: it keeps the Integer handles scripts see, so freeing
// the list frees nothing it refers to, and an entry whose object is gone stays a stale handle
// that raises when a script uses it, never a pointer to freed memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/platform_object.h"

namespace kolvane {

class TList : public TObject {
  public:
    std::string ClassName() const override { return "TList"; }

    // Appends [item] and returns its index.
    int Add(std::int32_t item);
    // Removes every entry.
    void Clear() { items_.clear(); }
    // Removes the entry at [index].
    void Delete(int index);
    // The index of the first entry equal to [item], or -1.
    int IndexOf(std::int32_t item) const;
    // Inserts [item] at [index] (0 to Count).
    void Insert(int index, std::int32_t item);
    // Removes the first entry equal to [item]; the index it had, or -1.
    int Remove(std::int32_t item);
    int Count() const { return static_cast<int>(items_.size()); }
    // The entry at [index].
    std::int32_t Items(int index) const;
    // Replaces the entry at [index].
    void SetItems(int index, std::int32_t item);

  private:
    // Raises the list-index error unless 0 <= [index] < Count.
    void CheckIndex(int index) const;

    std::vector<std::int32_t> items_;
};

}  // namespace kolvane
