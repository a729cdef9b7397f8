// The current thread's stop request.
#include "util/stop_request.h"

namespace kolvane {

namespace {
// Not owned: the flag must outlive the scope that published it.
thread_local const std::atomic<bool>* currentStopFlag = nullptr;
}  // namespace

StopRequestScope::StopRequestScope(const std::atomic<bool>* flag) {
    // A nested scope keeps published_ false, so its destructor leaves the outer flag in place.
    if (currentStopFlag != nullptr) return;
    currentStopFlag = flag;
    published_ = true;
}

StopRequestScope::~StopRequestScope() {
    if (published_) currentStopFlag = nullptr;
}

bool StopRequested() {
    // Relaxed is enough, since no other data is read on the strength of the flag.
    return currentStopFlag != nullptr && currentStopFlag->load(std::memory_order_relaxed);
}

const std::atomic<bool>* CurrentStopFlag() {
    return currentStopFlag;
}

void ThrowIfStopRequested() {
    if (StopRequested()) throw RunStopped();
}

}  // namespace kolvane
