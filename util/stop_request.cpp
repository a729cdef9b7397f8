// The current thread's stop request.
#include "util/stop_request.h"

namespace kolvane {

namespace {
thread_local const std::atomic<std::uint32_t>* currentStopFlag = nullptr;
thread_local std::uint32_t currentStopMask = 0;
}  // namespace

StopRequestScope::StopRequestScope(const std::atomic<std::uint32_t>* flags, std::uint32_t mask) {
    if (currentStopFlag != nullptr) return;
    currentStopFlag = flags;
    currentStopMask = mask;
    published_ = true;
}

StopRequestScope::~StopRequestScope() {
    if (published_) currentStopFlag = nullptr;
}

bool StopRequested() {
    return currentStopFlag != nullptr &&
           (currentStopFlag->load(std::memory_order_relaxed) & currentStopMask) != 0;
}

void ThrowIfStopRequested() {
    if (StopRequested()) throw RunStopped();
}

}  // namespace kolvane
