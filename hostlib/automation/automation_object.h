// TAutomationObject: the base of the built-in automation classes, and the member tables they
// answer from.
//
// Each class lists its members in one table of rows, a member name and the handler that
// answers it. A late-bound call names the member as text, so the table is searched by name
// (ignoring case, as automation names do); an unknown name fails with "Unknown name.". Errors a
// handler raises become automation errors with the class's ProgID as their source and the
// handler's text as the description.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/automation_error.h"
#include "engine/dispatch.h"
#include "engine/variant.h"
#include "util/ascii_case.h"
#include "util/charset.h"

namespace kolvane {

class TAutomationObject : public DispatchObject {
  public:
    // [source] names the class in error reports (its ProgID).
    explicit TAutomationObject(std::string source) : source_(std::move(source)) {}

    const std::string& Source() const { return source_; }
    std::u16string ClassName() const override {
        return Utf8ToText(source_);
    }

    // Raises the automation error "exception occurred" with [description].
    [[noreturn]] void Fail(const std::string& description) const;

    // One member: its name and its handler. [call] says how the member was reached; for a
    // property write the value is the last argument.
    template <class Class>
    struct Member {
        std::u16string_view name;
        Variant (*handler)(Class& self, DispatchCall call, std::span<Variant> args);
    };

  protected:
    // Calls the member [name] of [table] on [self]; the common Invoke of every class.
    template <class Class>
    static Variant Dispatch(Class& self, std::span<const Member<Class>> table,
                            std::u16string_view name, DispatchCall call, std::span<Variant> args) {
        for (const Member<Class>& member : table) {
            if (SameIgnoringAsciiCase(member.name, name)) {
                try {
                    return member.handler(self, call, args);
                } catch (...) {
                    self.RethrowAsAutomationError();
                }
            }
        }
        throw AutomationError(kDispatchUnknownName, "", "");
    }

  private:
    // Rethrows the exception being handled: stops and automation errors as they are, other
    // errors as "exception occurred" from this class.
    [[noreturn]] void RethrowAsAutomationError() const;

    std::string source_;
};

// --- Argument helpers shared by the classes ------------------------------------------------

// Argument [index], or Empty when the caller passed fewer (an omitted optional argument).
inline const Variant& ArgumentOr(std::span<Variant> args, std::size_t index) {
    static const Variant kMissing;
    return index < args.size() ? args[index] : kMissing;
}

// Whether argument [index] was passed with a value (neither omitted nor Empty).
inline bool HasArgument(std::span<Variant> args, std::size_t index) {
    return index < args.size() && !args[index].IsEmpty();
}

// Raises "Invalid number of parameters." unless at least [count] arguments were passed.
void RequireArguments(std::span<Variant> args, std::size_t count);

// The value a property write stores (its last argument).
const Variant& PutValue(std::span<Variant> args);

// Raises "Member not found." for a write to a read-only property or a read of a write-only one.
[[noreturn]] void RaiseMemberNotFound();

}  // namespace kolvane
