// TObject and TPersistent, and the error raisers of the general classes.
#include "engine/platform_object.h"

#include "util/error.h"

namespace kolvane {

namespace {
// Replaces the first two-character placeholder at or after [from] in [text] with [value].
std::size_t ReplacePlaceholder(std::string& text, std::size_t from, const std::string& value) {
    const std::size_t at = text.find('%', from);
    if (at == std::string::npos) return text.size();
    text.replace(at, 2, value);
    return at + value.size();
}
}  // namespace

void RaiseListIndexError(long long index) {
    std::string message = kListIndexOutOfBounds;
    ReplacePlaceholder(message, 0, std::to_string(index));
    Raise(kListErrorClass, message);
}

void RaiseAbstractError() {
    Raise(kAbstractErrorClass, kAbstractError);
}

void RaiseAssignError(const std::string& sourceClass, const std::string& targetClass) {
    std::string message = kAssignError;
    const std::size_t next = ReplacePlaceholder(message, 0, sourceClass);
    ReplacePlaceholder(message, next, targetClass);
    Raise(kAssignErrorClass, message);
}

void TPersistent::Assign(TPersistent* source) {
    if (source != nullptr) {
        source->AssignTo(this);
        return;
    }
    RaiseAssignError("nil", ClassName());
}

void TPersistent::AssignTo(TPersistent* target) {
    RaiseAssignError(ClassName(), target->ClassName());
}

}  // namespace kolvane
