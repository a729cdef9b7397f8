// The process-wide handle table behind the Integer object references of scripts.
#include "engine/object_handles.h"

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

std::int32_t HostObject::Handle() {
    return ObjectHandles::Instance().HandleOf(*this);
}

ObjectHandles& ObjectHandles::Instance() {
    // Deliberately leaked: host objects destroyed during exit must still find the table.
    static ObjectHandles* table = new ObjectHandles;
    return *table;
}

std::int32_t ObjectHandles::HandleOf(HostObject& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object.handle_ != 0) return object.handle_;
    std::uint32_t index = 0;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        if (slots_.size() > kMaxIndex) Raise(kOutOfMemoryErrorClass, kOutOfMemoryMessage);
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& slot = slots_[index];
    slot.object = &object;
    ++liveCount_;
    object.handle_ = static_cast<std::int32_t>((slot.generation << kIndexBits) | index);
    return object.handle_;
}

HostObject* ObjectHandles::Resolve(std::int32_t handle) const {
    if (handle == 0) return nullptr;
    if (handle < 0) RaiseInvalidObjectReference(handle);
    const auto bits = static_cast<std::uint32_t>(handle);
    const std::uint32_t index = bits & kMaxIndex;
    const std::uint32_t generation = bits >> kIndexBits;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= slots_.size()) RaiseInvalidObjectReference(handle);
    const Slot& slot = slots_[index];
    if (slot.generation != generation || slot.object == nullptr)
        RaiseInvalidObjectReference(handle);
    return slot.object;
}

HostObject* ObjectHandles::Find(std::int32_t handle) const {
    if (handle <= 0) return nullptr;
    const auto bits = static_cast<std::uint32_t>(handle);
    const std::uint32_t index = bits & kMaxIndex;
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= slots_.size()) return nullptr;
    const Slot& slot = slots_[index];
    return slot.generation == bits >> kIndexBits ? slot.object : nullptr;
}

void ObjectHandles::Unregister(HostObject& object) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object.handle_ == 0) return;
    const std::uint32_t index = static_cast<std::uint32_t>(object.handle_) & kMaxIndex;
    Slot& slot = slots_[index];
    slot.object = nullptr;
    --liveCount_;
    object.handle_ = 0;
    // A slot whose generations are used up is retired rather than wrapped around, so that no
    // handle ever given out can match a later object.
    if (slot.generation < kMaxGeneration) {
        ++slot.generation;
        freeSlots_.push_back(index);
    } else {
        slot.generation = 0;
    }
}

std::size_t ObjectHandles::LiveCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return liveCount_;
}

HostObject* ResolveHandle(std::int32_t handle) {
    return ObjectHandles::Instance().Resolve(handle);
}

Variant ObjectToVariant(HostObject* object) {
    return Variant::FromInteger(object == nullptr ? 0 : object->Handle());
}

}  // namespace kolvane
