// Freeing what a run's constructors made and the script left alive.
#include "engine/created_objects.h"

#include <algorithm>

#include "engine/object_handles.h"
#include "engine/platform_object.h"

namespace kolvane {

void CreatedObjects::Record(HostObject& object) {
    if (handles_.size() >= dropFreedAt_) {
        DropFreed();
        dropFreedAt_ = std::max(kFirstDropAt, handles_.size() * 2);
    }
    handles_.push_back(object.Handle());
}

void CreatedObjects::DropFreed() {
    const ObjectHandles& table = ObjectHandles::Instance();
    std::erase_if(handles_, [&table](std::int32_t handle) { return table.Find(handle) == nullptr; });
}

void CreatedObjects::FreeAll() {
    std::vector<std::int32_t> handles = std::move(handles_);
    handles_.clear();
    dropFreedAt_ = kFirstDropAt;
    const ObjectHandles& table = ObjectHandles::Instance();
    for (auto it = handles.rbegin(); it != handles.rend(); ++it) {
        // Looked up again for each: freeing one object may have freed others with it.
        auto* object = dynamic_cast<TObject*>(table.Find(*it));
        if (object != nullptr && object->scriptOwned_ && !object->HeldByContainer()) delete object;
    }
}

}  // namespace kolvane
