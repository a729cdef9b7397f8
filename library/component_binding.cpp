// AddComponent and AddForm on the binding interface.
#include "library/component_binding.h"

#include "engine/script.h"
#include "library/component.h"
#include "util/charset.h"

namespace kolvane {

void AddComponent(TfsScript& script, TComponent& form) {
    const std::u16string className = Utf8ToText(form.ClassName());
    TfsClassVariable* binding = script.FindClass(className);
    if (binding == nullptr) {
        // The three bases are siblings, so the order of the tests does not matter for a form
        // derived from one of them.
        const char16_t* ancestor = dynamic_cast<TForm*>(&form) != nullptr         ? u"TForm"
                                   : dynamic_cast<TDataModule*>(&form) != nullptr ? u"TDataModule"
                                   : dynamic_cast<TFrame*>(&form) != nullptr      ? u"TFrame"
                                                                                  : nullptr;
        // Leaves before anything is registered: neither the owned components nor the form itself
        // reach the script.
        if (ancestor == nullptr) return;
        binding = script.AddClass(className, ancestor);
        if (binding == nullptr) return;  // the name is visible, but not as a class
    }
    // Runs for a binding that was already visible as well, so this form's components are added to
    // it too. Only direct children are visited; what they own in turn is not added.
    for (int i = 0; i < form.ComponentCount(); ++i) {
        TComponent* component = form.Components(i);
        binding->AddComponent(component->Name(), Utf8ToText(component->ClassName()),
                              component->Handle());
    }
    script.AddObject(form.Name(), form);
}

void AddForm(TfsScript& script, TComponent& form) {
    AddComponent(script, form);
}

}  // namespace kolvane
