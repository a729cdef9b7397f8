// The automation class registry: a small map filled at start-up and read by every creation.
#include "engine/automation_classes.h"

#include <mutex>
#include <string>
#include <unordered_map>

#include "engine/messages.h"
#include "engine/variables.h"

namespace kolvane {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::u16string, AutomationFactory> factories;
};

Registry& TheRegistry() {
    // Built on the first call, so a registration made during static initialisation in another
    // source file still finds a constructed map.
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterAutomationClass(std::u16string_view progId, AutomationFactory factory) {
    Registry& registry = TheRegistry();
    std::lock_guard lock(registry.mutex);
    // The lookup must fold the name the same way, so "Scripting.Dictionary" and
    // "scripting.dictionary" meet at one key.
    registry.factories[UpperCaseName(progId)] = factory;
}

Variant CreateAutomationObject(std::u16string_view progId) {
    AutomationFactory factory = nullptr;
    {
        Registry& registry = TheRegistry();
        // Held only for the lookup: the factory runs after release, so it may create or register
        // classes itself without deadlocking on this non-recursive mutex.
        std::lock_guard lock(registry.mutex);
        auto found = registry.factories.find(UpperCaseName(progId));
        if (found != registry.factories.end()) factory = found->second;
    }
    // A class registered with a null factory also ends here, like an unknown one.
    if (factory == nullptr) {
        throw Error(sys_errors::kOleSysErrorClass, sys_errors::kInvalidClassStringMessage);
    }
    return Variant::FromDispatch(factory());
}

}  // namespace kolvane
