// ResponseBody on anonymous memory maps, with huge pages for large bodies where available.
#include "hostlib/http/response_body.h"

#include <sys/mman.h>  // mremap needs _GNU_SOURCE, which g++ defines

#include <cstring>
#include <new>

namespace kolvane {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kSmallestBlock = 64 * 1024;

}  // namespace

ResponseBody::~ResponseBody() {
    if (data_ != nullptr) munmap(data_, capacity_);
}

void ResponseBody::Reserve(std::size_t bytes) {
    if (bytes <= capacity_) return;
    std::size_t capacity = bytes < kSmallestBlock ? kSmallestBlock : bytes;
    if (capacity >= kHugePage) capacity = (capacity + kHugePage - 1) / kHugePage * kHugePage;
    // A block that grows is moved by its page mappings, not copied: the bytes are never held
    // twice, and growing costs no time per byte.
    void* block = data_ == nullptr ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                                   : mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
    if (block == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    // Fast path: one fault per 2 MiB instead of one per 4 KiB.
    if (capacity >= kHugePage) madvise(block, capacity, MADV_HUGEPAGE);
#endif
    data_ = static_cast<char*>(block);
    capacity_ = capacity;
}

void ResponseBody::Append(const char* data, std::size_t count) {
    if (count == 0) return;
    if (count > capacity_ - size_)
        Reserve(size_ + count > 2 * capacity_ ? size_ + count : 2 * capacity_);
    std::memcpy(data_ + size_, data, count);
    size_ += count;
}

}  // namespace kolvane
