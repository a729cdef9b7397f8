// The shared parts of the built-in automation classes: error forms and argument checks.
#include "hostlib/automation/automation_object.h"

#include <exception>
#include <new>

#include "util/stop_request.h"

namespace kolvane {

void TAutomationObject::Fail(const std::string& description) const {
    throw AutomationError(kDispatchException, source_, description);
}

void TAutomationObject::RethrowAsAutomationError() const {
    try {
        throw;
    } catch (const RunStopped&) {
        throw;
    } catch (const AutomationError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;  // memory running out is no failure of the member: it stays "Out of memory"
    } catch (const Error& error) {
        Fail(error.Message());
    } catch (const std::exception& error) {
        Fail(PlatformErrorOf(error).Message());
    }
}

void RequireArguments(std::span<Variant> args, std::size_t count) {
    if (args.size() < count) throw AutomationError(kDispatchBadParamCount, "", "");
}

const Variant& PutValue(std::span<Variant> args) {
    RequireArguments(args, 1);
    return args.back();
}

void RaiseMemberNotFound() {
    throw AutomationError(kDispatchMemberNotFound, "", "");
}

}  // namespace kolvane
