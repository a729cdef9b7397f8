// Object handles: how scripts refer to host objects.
//
// Scripts see host objects (queries, connections, regular expressions, ...) as Integer values.
// Each is a handle from one process-wide table: a slot index plus the slot's generation, always
// positive, 0 meaning no object. When an object is destroyed its slot is freed and the slot's
// generation moves on, so an old handle never reaches the object that later takes the slot,
// nor freed memory: resolving it raises "Invalid object reference (%d)".
//
// Objects are made and freed on the runner thread while the window thread may look handles up.
// Making and freeing take the table's mutex; looking up takes no lock: the slots lie in chunks
// that never move once made, and a slot's object and generation are read atomically, the object
// first (see Resolve), so a lookup racing a free or a reuse of the slot either sees the object
// its handle named or fails. A resolved pointer is valid only as long as its owner keeps the
// object alive; the runner owns what its script creates.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kolvane {

class Variant;

// Base of every object a script can hold a reference to.
class HostObject {
  public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    // Frees the object's handle, if it had one.
    virtual ~HostObject();

    // The class name scripts see ("TObject" unless a subclass says otherwise).
    virtual std::string ClassName() const { return "TObject"; }

    // The object's handle, given on the first request and the same afterwards.
    std::int32_t Handle();

  private:
    friend class ObjectHandles;
    std::int32_t handle_ = 0;  // Guarded by the table's mutex.
};

// The process-wide handle table.
class ObjectHandles {
  public:
    // Handles are (generation << kIndexBits) | index; generations run from 1 to kMaxGeneration,
    // so a handle is never 0 and never negative. The index takes most of the 31 bits so that
    // many objects can be alive at once (every item of a large XML document a script walks
    // holds a handle); a slot whose generations are used up is retired, so the split does not
    // change how many handles a process can give out in all.
    static constexpr int kIndexBits = 24;
    static constexpr std::uint32_t kMaxIndex = (1u << kIndexBits) - 1;
    static constexpr std::uint32_t kMaxGeneration = (1u << (31 - kIndexBits)) - 1;

    // The one table of the process (never destroyed, so objects freed at exit still find it).
    static ObjectHandles& Instance() {
        // Deliberately leaked: host objects destroyed during exit must still find the table.
        static ObjectHandles* table = new ObjectHandles;
        return *table;
    }

    // The handle of [object], registering it on first use.
    std::int32_t HandleOf(HostObject& object);

    // The object [handle] refers to; nullptr for 0. Raises "Invalid object reference (%d)"
    // (class EInvalidPointer) for a handle that is unknown or whose object is gone.
    HostObject* Resolve(std::int32_t handle) const {
        if (handle == 0) return nullptr;
        HostObject* object = Find(handle);
        if (object == nullptr) [[unlikely]] RaiseInvalid(handle);
        return object;
    }

    // The object [handle] refers to; nullptr for 0, an unknown handle or an object gone.
    // Takes no lock (see the top of this file).
    HostObject* Find(std::int32_t handle) const;

    // Frees the slot of [object] (called by its destructor).
    void Unregister(HostObject& object);

    // The number of objects that hold a handle now.
    std::size_t LiveCount() const;

  private:
    // A slot's fields are read and written through std::atomic_ref. The generation is kept as
    // the number of generations used before it (generation - 1), so that a new chunk's zeroed
    // memory is a chunk of free slots at generation 1; a retired slot holds kMaxGeneration,
    // which no handle names.
    struct Slot {
        HostObject* object;
        std::uint32_t usedGenerations;
    };
    // Slots come in chunks of 2^kChunkBits, made zeroed when the slot count reaches them and
    // kept until exit.
    static constexpr int kChunkBits = 14;
    static constexpr std::uint32_t kChunkMask = (1u << kChunkBits) - 1;
    static constexpr std::uint32_t kMaxChunks = (kMaxIndex >> kChunkBits) + 1;

    ObjectHandles() = default;
    // The slot at [index] when its chunk exists (any thread); nullptr otherwise.
    Slot* FindSlot(std::uint32_t index) const {
        // Acquire: a chunk seen here is seen with its zeroed contents.
        Slot*& entry = const_cast<Slot*&>(chunks_[index >> kChunkBits]);
        Slot* chunk = std::atomic_ref<Slot*>(entry).load(std::memory_order_acquire);
        return chunk != nullptr ? chunk + (index & kChunkMask) : nullptr;
    }
    // Raises "Invalid object reference (%d)" for [handle].
    [[noreturn]] static void RaiseInvalid(std::int32_t handle);

    mutable std::mutex mutex_;
    Slot* chunks_[kMaxChunks] = {};     // written under the mutex, read atomically
    std::uint32_t slotCount_ = 0;       // guarded by the mutex
    std::vector<std::uint32_t> freeSlots_;
    std::size_t liveCount_ = 0;
};

inline HostObject* ObjectHandles::Find(std::int32_t handle) const {
    if (handle <= 0) return nullptr;
    const auto bits = static_cast<std::uint32_t>(handle);
    Slot* slot = FindSlot(bits & kMaxIndex);
    if (slot == nullptr) return nullptr;
    // The object first, then the generation: a slot is freed by clearing its object and then
    // moving its generation on, and reused by storing the new object after that, so an object
    // read here together with the generation [handle] names is the object it was given to.
    HostObject* object =
        std::atomic_ref<HostObject*>(slot->object).load(std::memory_order_acquire);
    const std::uint32_t used =
        std::atomic_ref<std::uint32_t>(slot->usedGenerations).load(std::memory_order_acquire);
    return used + 1 == bits >> kIndexBits ? object : nullptr;
}

// The object [handle] refers to in the process table (nullptr for 0; raises when invalid).
inline HostObject* ResolveHandle(std::int32_t handle) {
    return ObjectHandles::Instance().Resolve(handle);
}

// The Integer value scripts see for [object]: its handle, 0 for no object.
Variant ObjectToVariant(HostObject* object);

// The object [handle] refers to when it is a [T]; nullptr for 0 or an object of another class.
template <typename T>
T* ResolveHandleAs(std::int32_t handle) {
    return dynamic_cast<T*>(ResolveHandle(handle));
}

}  // namespace kolvane
