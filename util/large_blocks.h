// Large blocks straight from the system, backed by transparent huge pages where the kernel has
// them, for the containers that grow to many megabytes (the lines of a string list, the elements
// of an array).
//
// A page fault costs far more than the few instructions that fill a page, and a container that
// doubles touches every page of each new block: a million list lines cost tens of thousands of
// faults. A block of kLargeBlockBytes and more is mapped on its own and marked for huge pages,
// so it faults once per 2 MiB instead of once per 4 KiB; smaller blocks come from the heap as
// usual. Freeing a large block unmaps it.
#pragma once

#include <cstddef>
#include <new>

namespace kolvane {

// The huge page size.
inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Under AddressSanitizer every block comes from the heap, so that the sanitizer still watches
// the large ones.
#if defined(__SANITIZE_ADDRESS__)
#define KOLVANE_LARGE_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOLVANE_LARGE_BLOCKS_FROM_HEAP 1
#endif
#endif

// The size from which a block is mapped on its own.
#ifdef KOLVANE_LARGE_BLOCKS_FROM_HEAP
inline constexpr std::size_t kLargeBlockBytes = static_cast<std::size_t>(-1);
#else
inline constexpr std::size_t kLargeBlockBytes = kHugePageBytes;
#endif

// A block of [bytes] (at least kLargeBlockBytes) of zeroed memory; raises std::bad_alloc when
// the system has none.
void* AllocateLargeBlock(std::size_t bytes);
// Gives back a block AllocateLargeBlock made for [bytes].
void FreeLargeBlock(void* block, std::size_t bytes) noexcept;

// The standard allocator interface over those blocks: small requests go to operator new.
template <class T>
class LargeBlockAllocator {
  public:
    using value_type = T;

    LargeBlockAllocator() noexcept = default;
    template <class U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBlockBytes) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(AllocateLargeBlock(bytes));
    }
    void deallocate(T* block, std::size_t count) noexcept {
        const std::size_t bytes = count * sizeof(T);
        if (bytes < kLargeBlockBytes) {
            ::operator delete(block);
        } else {
            FreeLargeBlock(block, bytes);
        }
    }

    template <class U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace kolvane
