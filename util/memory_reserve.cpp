// The memory reserve: blocks below malloc's mapping threshold, so that freeing them leaves room
// inside the heap, where the small allocations of the error path look first.
#include "util/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace kolvane {

namespace {

// 256 KiB: far more than an error, its log line and a short except part take. The blocks are
// never written, so holding them costs address space, not pages; each one's header is the
// only page a run touches for the reserve.
constexpr int kReserveBlocks = 4;
constexpr std::size_t kReserveBlockBytes = 64 * 1024;

std::atomic<void*> reserve[kReserveBlocks];

// operator new's handler: the failing request is not retried (it may be far larger than the
// reserve); the reserve goes to whatever handles the failure.
void GiveUpReserveAndFail() {
    ReleaseMemoryReserve();
    throw std::bad_alloc();
}

}  // namespace

void ArmMemoryReserve() noexcept {
    for (std::atomic<void*>& slot : reserve) {
        if (slot.load(std::memory_order_acquire) != nullptr) continue;
        void* block = std::malloc(kReserveBlockBytes);
        if (block == nullptr) return;
        void* expected = nullptr;
        if (!slot.compare_exchange_strong(expected, block, std::memory_order_acq_rel)) {
            std::free(block);
        }
    }
}

void ReleaseMemoryReserve() noexcept {
    for (std::atomic<void*>& slot : reserve) {
        std::free(slot.exchange(nullptr, std::memory_order_acq_rel));
    }
}

void InstallMemoryReserveHandler() noexcept {
    std::set_new_handler(GiveUpReserveAndFail);
}

}  // namespace kolvane
