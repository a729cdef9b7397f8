// NameIndex: open addressing over the entries' names, hashed and compared upper-cased unit by
// unit (as UpperCaseName does), so neither adding nor looking up allocates a key.
#include "engine/name_index.h"

#include <algorithm>
#include <cstring>

#include "engine/tokenizer.h"

namespace kolvane {

// Must fold units exactly as SameName does: names equal there but hashed differently would start
// probing at different buckets, and lookups would miss them.
std::uint32_t NameIndex::Hash(std::u16string_view name) {
    // FNV-1a over the upper-cased units.
    std::uint32_t hash = 2166136261u;
    for (const char16_t c : name) {
        hash ^= UpperCaseUnit(c);
        hash *= 16777619u;
    }
    return hash;
}

bool NameIndex::SameName(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i] && UpperCaseUnit(a[i]) != UpperCaseUnit(b[i])) return false;
    }
    return true;
}

// Needs a non-empty table, so Find checks first and Append grows first. The probe ends because
// Append keeps at least half the buckets empty.
std::size_t NameIndex::BucketOf(std::u16string_view name, std::uint32_t hash) const {
    const std::size_t mask = buckets_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const std::int32_t entry = buckets_[at];
        if (entry < 0) return at;
        const Name& candidate = names_[static_cast<std::size_t>(entry)];
        if (candidate.hash == hash && SameName(candidate.text, name)) return at;
    }
}

void NameIndex::Grow() {
    std::vector<std::int32_t> old = std::move(buckets_);
    buckets_.assign(old.empty() ? 16 : old.size() * 2, -1);
    const std::size_t mask = buckets_.size() - 1;
    // Each name occupies one bucket, so entries are re-placed by their stored hash without
    // comparing text.
    for (const std::int32_t entry : old) {
        if (entry < 0) continue;
        std::size_t at = names_[static_cast<std::size_t>(entry)].hash & mask;
        while (buckets_[at] >= 0) at = (at + 1) & mask;
        buckets_[at] = entry;
    }
}

std::u16string_view NameIndex::Keep(std::u16string_view name) {
    if (name.empty()) return {};
    // A name never spans blocks; when it doesn't fit, the current block's remaining units are left
    // unused.
    if (name.size() > blockFree_) {
        // Blocks double from 64 units up to 4096, so a procedure's few locals take little.
        blockSize_ = std::clamp<std::size_t>(blockSize_ * 2, 64, 4096);
        // A 5000-unit name gets a block of exactly 5000, while blockSize_ stays at most 4096.
        const std::size_t size = std::max(blockSize_, name.size());
        blocks_.push_back(std::make_unique<char16_t[]>(size));
        blockNext_ = blocks_.back().get();
        blockFree_ = size;
    }
    char16_t* const at = blockNext_;
    std::memcpy(at, name.data(), name.size() * sizeof(char16_t));
    blockNext_ += name.size();
    blockFree_ -= name.size();
    return {at, name.size()};
}

void NameIndex::Append(std::u16string_view name, bool lasting) {
    const std::uint32_t hash = Hash(name);
    names_.push_back(Name{lasting ? name : Keep(name), hash, lasting});
    // Eight distinct names fit 16 buckets; the next append sees 18 > 16 and doubles to 32, even if
    // it repeats a name.
    if ((distinct_ + 1) * 2 > buckets_.size()) Grow();
    const std::size_t at = BucketOf(name, hash);
    if (buckets_[at] < 0) ++distinct_;
    // Replaces an older entry of the same name, which stays in names_ so entry numbers don't
    // shift.
    buckets_[at] = static_cast<std::int32_t>(names_.size() - 1);
}

int NameIndex::Find(std::u16string_view name) const {
    if (buckets_.empty()) return -1;
    // An empty bucket holds -1, which is already the answer for a miss.
    return buckets_[BucketOf(name, Hash(name))];
}

NameIndex NameIndex::Subset(const std::vector<int>& kept) const {
    NameIndex subset;
    subset.names_.reserve(kept.size());
    for (const int entry : kept) {
        const Name& name = names_[static_cast<std::size_t>(entry)];
        // Entries are renumbered: kept {2, 5} become 0 and 1. Names that aren't lasting are copied
        // again, so the subset doesn't depend on this index's blocks.
        subset.Append(name.text, name.lasting);
    }
    return subset;
}

}  // namespace kolvane
