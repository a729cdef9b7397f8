// The objects a run's constructors made, so that the end of the run frees the ones the script
// left alive. The window runs many scripts in one process; without this, every object a script
// forgot to free would outlive its run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kolvane {

class HostObject;

// Held by the script a run executes. Keeps handles, not pointers: an object the script freed
// (or whose container freed it) no longer resolves and is skipped.
class CreatedObjects {
  public:
    CreatedObjects() = default;
    CreatedObjects(const CreatedObjects&) = delete;
    CreatedObjects& operator=(const CreatedObjects&) = delete;
    ~CreatedObjects() { FreeAll(); }

    // Notes [object], just made by a script's constructor.
    void Record(HostObject& object);

    // Frees, newest first, every recorded object that is still alive, still the script's own
    // and not held by a container (an XML item under its parent, a component under its owner:
    // the container frees it, and a container of the host's keeps it). Forgets them all.
    void FreeAll();

  private:
    // Drops the handles of objects already gone, so a script that makes and frees objects in a
    // loop keeps this list short.
    void DropFreed();

    std::vector<std::int32_t> handles_;
    std::size_t dropFreedAt_ = kFirstDropAt;
    static constexpr std::size_t kFirstDropAt = 1024;
};

}  // namespace kolvane
