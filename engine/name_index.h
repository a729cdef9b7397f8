// NameIndex: the names of a script's entries, looked up without regard to case and without
// allocating. Entry i of the script is name i here; Find gives the newest entry of a name, so a
// newer entry hides the older ones.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kolvane {

class NameIndex {
  public:
    // Adds the name of the next entry. A [lasting] name (text of a static table) is kept as a
    // view; any other is copied into the index's own storage.
    void Append(std::u16string_view name, bool lasting);
    // The newest entry named [name] (compared unit by unit, upper-cased); -1 when none.
    int Find(std::u16string_view name) const;
    // The index of the entries [kept] (in order) of this one, as a new index.
    NameIndex Subset(const std::vector<int>& kept) const;
    int Count() const { return static_cast<int>(names_.size()); }

  private:
    struct Name {
        std::u16string_view text;
        std::uint32_t hash;
        bool lasting;
    };
    static std::uint32_t Hash(std::u16string_view name);
    static bool SameName(std::u16string_view a, std::u16string_view b);
    // Where [name] with [hash] is, or the empty bucket where it would go.
    std::size_t BucketOf(std::u16string_view name, std::uint32_t hash) const;
    void Grow();
    // A lasting copy of [name] in the index's storage.
    std::u16string_view Keep(std::u16string_view name);

    std::vector<Name> names_;
    // Open addressing, a power of two in size: the newest entry of each name, -1 for empty.
    std::vector<std::int32_t> buckets_;
    std::size_t distinct_ = 0;
    // The copied names, in blocks that never move; a block grows with the script.
    std::vector<std::unique_ptr<char16_t[]>> blocks_;
    char16_t* blockNext_ = nullptr;
    std::size_t blockFree_ = 0;
    std::size_t blockSize_ = 0;
};

}  // namespace kolvane
