// Large blocks: anonymous mappings marked for transparent huge pages.
#include "util/large_blocks.h"

#include <sys/mman.h>

namespace kolvane {

namespace {

// [bytes] rounded up to whole huge pages, so that the mapping's end holds no partial one.
std::size_t MappedSize(std::size_t bytes) {
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* AllocateLargeBlock(std::size_t bytes) {
    const std::size_t size = MappedSize(bytes);
    void* block =
        ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    // A hint: where the kernel has no huge pages the block works the same with small ones.
    ::madvise(block, size, MADV_HUGEPAGE);
    return block;
}

void FreeLargeBlock(void* block, std::size_t bytes) noexcept {
    if (block != nullptr) ::munmap(block, MappedSize(bytes));
}

}  // namespace kolvane
