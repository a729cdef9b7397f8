// The heap block behind an array Variant.
//
// Elements are stored as Variants in one vector, the first index varying fastest, so that
// changing the high bound of the last dimension (what scripts do when they resize an array)
// keeps every element in place: the vector is only shortened or extended at its end. The block
// is shared between copies of the value and copied on the first write (Variant::ArrayAt).
// Only variant.cpp, variant_array.cpp and the array element shortcuts (expression.h,
// designator.cpp) use this header; others use Variant's array members.
#pragma once

#include <vector>

#include "engine/messages.h"
#include "engine/variant.h"
#include "util/large_blocks.h"

namespace kolvane::variant_detail {

// The most elements one array may hold (4 GiB of Variants); bigger requests raise
// "Out of memory" instead of exhausting the machine.
inline constexpr std::int64_t kMaxArrayElements = std::int64_t{1} << 28;

struct ArrayBlock : RefCountedBlock {
    int dimCount = 1;
    VarKind elementKind = VarKind::Variant;
    ArrayBound bounds[kMaxArrayDimensions];
    // Large arrays take their storage in huge pages (see util/large_blocks.h).
    std::vector<Variant, LargeBlockAllocator<Variant>> elements;
    // Links the block into the list of blocks waiting to be freed (see FreeArrayBlock).
    ArrayBlock* nextToFree = nullptr;
};

// Frees [block], whose last reference is gone. Arrays nested in its elements are freed one
// after another from a list instead of from inside each other's destructor, so that however
// deep arrays nest, releasing them needs no native stack per level.
void FreeArrayBlock(ArrayBlock* block) noexcept;

}  // namespace kolvane::variant_detail

namespace kolvane {

inline const Variant* Variant::FlatArrayElement(std::int32_t index) const {
    if (Kind() != VarKind::Array) return nullptr;
    const variant_detail::ArrayBlock& block = *payload_.array;
    if (block.dimCount != 1) return nullptr;
    const ArrayBound bound = block.bounds[0];
    if (index < bound.low || index > bound.high) RaiseVariantBadIndex();
    return &block.elements[static_cast<std::size_t>(std::int64_t{index} - bound.low)];
}

inline Variant* Variant::MutableFlatArrayElement(std::int32_t index) {
    if (Kind() != VarKind::Array) return nullptr;
    variant_detail::ArrayBlock* block = payload_.array;
    if (block->dimCount != 1 || block->elementKind != VarKind::Variant) return nullptr;
    const ArrayBound bound = block->bounds[0];
    if (index < bound.low || index > bound.high) RaiseVariantBadIndex();
    if (block->refs.load(std::memory_order_acquire) != 1) block = &UniqueArrayData();
    return &block->elements[static_cast<std::size_t>(std::int64_t{index} - bound.low)];
}

}  // namespace kolvane
