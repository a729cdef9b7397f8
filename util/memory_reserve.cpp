// The memory reserve: one mapping of address space that nothing ever touches (no pages, no
// commit charge), unmapped when memory runs out, so that malloc can map the room it needs for
// the error path where the address-space limit would refuse it.
#include "util/memory_reserve.h"

#include <sys/mman.h>

#include <atomic>
#include <new>

namespace kolvane {

namespace {

// 2 MiB: when malloc's heap cannot grow it maps at least 1 MiB at a time, and an error, its log
// line and a short except part take far less than that.
constexpr std::size_t kReserveBytes = 2 << 20;

std::atomic<void*> reserve{nullptr};

// operator new's handler: the failing request is not retried (it may be far larger than the
// reserve); the reserve goes to whatever handles the failure.
void GiveUpReserveAndFail() {
    ReleaseMemoryReserve();
    throw std::bad_alloc();
}

}  // namespace

void ArmMemoryReserve() noexcept {
    if (reserve.load(std::memory_order_acquire) != nullptr) return;
    void* block = ::mmap(nullptr, kReserveBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return;
    void* expected = nullptr;
    if (!reserve.compare_exchange_strong(expected, block, std::memory_order_acq_rel)) {
        ::munmap(block, kReserveBytes);
    }
}

void ReleaseMemoryReserve() noexcept {
    void* block = reserve.exchange(nullptr, std::memory_order_acq_rel);
    if (block != nullptr) ::munmap(block, kReserveBytes);
}

void InstallMemoryReserveHandler() noexcept {
    std::set_new_handler(GiveUpReserveAndFail);
}

}  // namespace kolvane
