// Array Variants: creation from bounds, element access with bounds checks, copy on write and
// redimensioning of the last dimension.
#include "engine/variant_array.h"

#include "engine/messages.h"
#include "util/error.h"

namespace kolvane {

void variant_detail::FreeArrayBlock(ArrayBlock* block) noexcept {
    // The blocks waiting to be freed on this thread, and whether a FreeArrayBlock further up
    // the stack is already emptying that list.
    static thread_local ArrayBlock* pending = nullptr;
    static thread_local bool emptying = false;
    block->nextToFree = pending;
    pending = block;
    if (emptying) return;
    emptying = true;
    while (pending != nullptr) {
        ArrayBlock* next = pending;
        pending = next->nextToFree;
        // Its elements' arrays that lose their last reference join the list.
        delete next;
    }
    emptying = false;
}

using variant_detail::ArrayBlock;
using variant_detail::kMaxArrayElements;

Variant Variant::MakeArray(std::span<const ArrayBound> bounds, VarKind elementKind) {
    if (bounds.empty() || bounds.size() > static_cast<std::size_t>(kMaxArrayDimensions)) {
        RaiseVariantInvalidOp();
    }
    std::int64_t total = 1;
    for (const ArrayBound& bound : bounds) {
        // An empty dimension has high = low - 1; anything lower is no valid range.
        const std::int64_t count = std::int64_t{bound.high} - bound.low + 1;
        if (count < 0) RaiseVariantBadIndex();
        total *= count;
        if (total > kMaxArrayElements) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
    }
    auto* block = new ArrayBlock;
    block->dimCount = static_cast<int>(bounds.size());
    block->elementKind = elementKind;
    for (std::size_t i = 0; i < bounds.size(); ++i) block->bounds[i] = bounds[i];
    try {
        block->elements.resize(static_cast<std::size_t>(total));
    } catch (...) {
        delete block;
        throw;
    }
    Variant v;
    v.header_ = MakeHeader(VarKind::Array, static_cast<std::uint16_t>(elementKind), true);
    v.payload_.array = block;
    return v;
}

Variant Variant::MakeArray(std::span<const Variant> elements) {
    const ArrayBound bound{0, static_cast<std::int32_t>(elements.size()) - 1};
    Variant v = MakeArray({&bound, 1}, VarKind::Variant);
    std::copy(elements.begin(), elements.end(), v.payload_.array->elements.begin());
    return v;
}

ArrayBlock& Variant::ArrayData() const {
    if (!IsArray()) RaiseVariantInvalidOp();
    return *payload_.array;
}

ArrayBlock& Variant::UniqueArrayData() {
    ArrayBlock& shared = ArrayData();
    if (shared.refs.load(std::memory_order_acquire) == 1) return shared;
    // Copy on write: this value gets its own block; the elements' own blocks stay shared.
    auto* copy = new ArrayBlock;
    copy->dimCount = shared.dimCount;
    copy->elementKind = shared.elementKind;
    for (int i = 0; i < kMaxArrayDimensions; ++i) copy->bounds[i] = shared.bounds[i];
    try {
        copy->elements = shared.elements;
    } catch (...) {
        delete copy;
        throw;
    }
    ReleaseBlock();
    payload_.array = copy;
    header_ |= kOwnsBlockBit;
    return *copy;
}

int Variant::ArrayDimCount() const {
    return ArrayData().dimCount;
}

std::int32_t Variant::ArrayLowBound(int dimension) const {
    const ArrayBlock& block = ArrayData();
    if (dimension < 1 || dimension > block.dimCount) RaiseVariantBadIndex();
    return block.bounds[dimension - 1].low;
}

std::int32_t Variant::ArrayHighBound(int dimension) const {
    const ArrayBlock& block = ArrayData();
    if (dimension < 1 || dimension > block.dimCount) RaiseVariantBadIndex();
    return block.bounds[dimension - 1].high;
}

VarKind Variant::ArrayElementKind() const {
    return ArrayData().elementKind;
}

std::int64_t Variant::ArrayElementCount() const {
    return static_cast<std::int64_t>(ArrayData().elements.size());
}

std::int64_t Variant::ArrayOffset(std::span<const std::int32_t> indices) const {
    const ArrayBlock& block = ArrayData();
    if (indices.size() != static_cast<std::size_t>(block.dimCount)) RaiseVariantBadIndex();
    if (block.dimCount == 1) {
        // Fast path: one dimension, no strides.
        const ArrayBound& bound = block.bounds[0];
        if (indices[0] < bound.low || indices[0] > bound.high) RaiseVariantBadIndex();
        return std::int64_t{indices[0]} - bound.low;
    }
    // The first index varies fastest.
    std::int64_t offset = 0;
    std::int64_t stride = 1;
    for (int i = 0; i < block.dimCount; ++i) {
        const ArrayBound& bound = block.bounds[i];
        if (indices[i] < bound.low || indices[i] > bound.high) RaiseVariantBadIndex();
        offset += (std::int64_t{indices[i]} - bound.low) * stride;
        stride *= std::int64_t{bound.high} - bound.low + 1;
    }
    return offset;
}

const Variant& Variant::ArrayGet(std::span<const std::int32_t> indices) const {
    return ArrayData().elements[static_cast<std::size_t>(ArrayOffset(indices))];
}

Variant& Variant::ArrayAt(std::span<const std::int32_t> indices) {
    const std::int64_t offset = ArrayOffset(indices);  // Check before copying.
    return UniqueArrayData().elements[static_cast<std::size_t>(offset)];
}

void Variant::ArrayPut(std::span<const std::int32_t> indices, const Variant& value) {
    const VarKind elementKind = ArrayElementKind();
    // Convert first: a failed conversion leaves the array as it was, and [value] may be an
    // element of this very array.
    Variant stored = elementKind == VarKind::Variant ? value : value.AsKind(elementKind);
    ArrayAt(indices) = std::move(stored);
}

void Variant::ArrayRedim(std::int32_t newHigh) {
    const ArrayBlock& current = ArrayData();
    const ArrayBound last = current.bounds[current.dimCount - 1];
    const std::int64_t newCount = std::int64_t{newHigh} - last.low + 1;
    if (newCount < 0) RaiseVariantBadIndex();
    std::int64_t stride = 1;
    for (int i = 0; i + 1 < current.dimCount; ++i) {
        stride *= std::int64_t{current.bounds[i].high} - current.bounds[i].low + 1;
    }
    const std::int64_t total = stride * newCount;
    if (total > kMaxArrayElements) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
    ArrayBlock& block = UniqueArrayData();
    block.elements.resize(static_cast<std::size_t>(total));
    block.bounds[block.dimCount - 1].high = newHigh;
}

}  // namespace kolvane
