// The process-wide handle table behind the Integer object references of scripts.
#include "engine/object_handles.h"

#include <sys/mman.h>

#include <string>

#include "engine/messages.h"
#include "engine/variant.h"
#include "util/error.h"

namespace kolvane {

HostObject::~HostObject() {
    // Fast path: most objects (the items of every syntax tree) never take a handle and skip
    // the table's lock. Only threads that use the object set handle_, and they are done with it
    // before it is destroyed, so the unlocked read sees their write.
    if (handle_ != 0) ObjectHandles::Instance().Unregister(*this);
}

void ObjectHandles::RaiseInvalid(std::int32_t handle) {
    RaiseInvalidObjectReference(handle);
}

std::int32_t HostObject::Handle() {
    return ObjectHandles::Instance().HandleOf(*this);
}

std::int32_t ObjectHandles::HandleOf(HostObject& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object.handle_ != 0) return object.handle_;
    std::uint32_t index = 0;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (slotCount_ > kMaxIndex) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
        index = slotCount_;
        Slot*& chunk = chunks_[index >> kChunkBits];
        if (chunk == nullptr) {
            // Zeroed pages straight from the system: the chunk's slots are free at generation 1,
            // and a page is touched only when a slot on it is first used (a heap block would be
            // cleared, touching the whole chunk at start-up).
            void* pages = ::mmap(nullptr, (kChunkMask + 1) * sizeof(Slot), PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (pages == MAP_FAILED) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
            auto* made = static_cast<Slot*>(pages);
            std::atomic_ref<Slot*>(chunk).store(made, std::memory_order_release);
        }
        ++slotCount_;
    }
    Slot& slot = *FindSlot(index);
    const std::uint32_t generation = slot.usedGenerations + 1;
    // Release: a reader that sees the object sees the generation stored before it.
    std::atomic_ref<HostObject*>(slot.object).store(&object, std::memory_order_release);
    ++liveCount_;
    object.handle_ = static_cast<std::int32_t>((generation << kIndexBits) | index);
    return object.handle_;
}

void ObjectHandles::Unregister(HostObject& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object.handle_ == 0) return;
    const std::uint32_t index = static_cast<std::uint32_t>(object.handle_) & kMaxIndex;
    Slot& slot = *FindSlot(index);
    std::atomic_ref<HostObject*>(slot.object).store(nullptr, std::memory_order_release);
    --liveCount_;
    object.handle_ = 0;
    // A slot whose generations are used up is retired rather than wrapped around, so that no
    // handle ever given out can match a later object.
    const std::uint32_t used = slot.usedGenerations + 1;
    std::atomic_ref<std::uint32_t>(slot.usedGenerations).store(used, std::memory_order_release);
    if (used < kMaxGeneration) freeSlots_.push_back(index);
}

std::size_t ObjectHandles::LiveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveCount_;
}

Variant ObjectToVariant(HostObject* object) {
    return Variant::FromInteger(object == nullptr ? 0 : object->Handle());
}

}  // namespace kolvane
