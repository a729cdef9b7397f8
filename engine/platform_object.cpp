// TObject and TPersistent.
#include "engine/platform_object.h"

#include "engine/messages.h"

namespace kolvane {

void TPersistent::Assign(TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    RaiseAssignError("nil", ClassName());
}

// The base version copies nothing: a class that does not override it ends here, naming source and
// target classes.
void TPersistent::AssignTo(TPersistent* target) {
    RaiseAssignError(ClassName(), target->ClassName());
}

}  // namespace kolvane
