// The automation interface: an object that answers calls by member name.
//
// A Dispatch value (VarKind::Dispatch) holds one of these. Automation objects are created by
// the built-in automation registry (objects by ProgID) and reached from scripts through late
// binding: every method call, property read and property write names the member as text and
// passes its arguments as Variants. The object lives as long as any Variant refers to it: the
// reference count is intrusive and atomic so a value may be copied on any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kolvane {

class Variant;

// What a late-bound access asks of a member.
enum class DispatchCall { Method, PropertyGet, PropertyPut };

class DispatchObject {
  public:
    DispatchObject() = default;
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;
    virtual ~DispatchObject() = default;

    // Calls the member [name] (compared as the object wishes; automation names ignore case).
    // [call] says whether it is a method call, a property read or a property write; for a write
    // the value to store is the last element of [args]. Arguments are mutable so that a member
    // may hand back values through by-reference parameters. Failures raise kolvane::Error.
    virtual Variant Invoke(std::u16string_view name, DispatchCall call,
                           std::span<Variant> args) = 0;

    // The name of the object's class as a debugger shows it (a ProgID for the built-in
    // classes).
    virtual std::u16string ClassName() const { return u"Dispatch"; }

    // Takes one more reference.
    void AddRef() const { refs_.fetch_add(1, std::memory_order_relaxed); }

    // Drops one reference; the object deletes itself when none is left.
    void Release() const {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // The number of references now held (for tests and assertions).
    std::uint32_t RefCount() const { return refs_.load(std::memory_order_relaxed); }

  private:
    // A new object starts with no reference: the first Variant that holds it takes one.
    mutable std::atomic<std::uint32_t> refs_{0};
};

}  // namespace kolvane
