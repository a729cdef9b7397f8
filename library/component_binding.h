// Binding a host's form (or data module, frame) and the components it owns to a script, so a
// script reaches them by name: the form under its own name, each component as a member.
#pragma once

namespace kolvane {

class TfsScript;
class TComponent;

// Binds [form]'s class (ancestor TForm, TDataModule or TFrame) in [script] unless a binding of
// that name is visible, adds each component it owns as a member of the binding, then adds the
// form under its name. Components of other kinds without a visible binding: nothing.
void AddComponent(TfsScript& script, TComponent& form);
// AddComponent.
void AddForm(TfsScript& script, TComponent& form);

}  // namespace kolvane
