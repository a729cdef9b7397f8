// The regular-expression part of the runner library: the script class TRegExp, the function
// CreateReg, the default object _RegExp and the handlers of RegMatch ... SplitPick, which the
// runner function table (hostlib/per_run/runner_functions.cpp) holds in its own order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/binding.h"
#include "engine/script.h"
#include "engine/variant.h"

namespace kolvane {

class RunServices;
class TfsMethodHelper;
class TRegExp;

// Publishes TRegExp's RegEx, Replacement, Options, Name and Tag (idempotent).
void RegisterRegExpProperties();

// Binds the class TRegExp on [script], then the function CreateReg, bound to [run].
void AddRegExpClass(TfsScript& script, RunServices& run);
// The class row of TRegExp and the row of CreateReg, for the library reference.
const TfsClassRow& RegExpClassRow();
std::span<const TfsFunctionRow> CreateRegRows();

// Adds the object _RegExp: the run's default regular-expression object.
void AddRegExpObject(TfsScript& script, RunServices& run);

// NewRegExp: a new object (CreateRegExp) that the run owns until the script frees it.
TRegExp& NewRegExp(RunServices& run, std::u16string_view regex, std::u16string_view source);

// The handlers of the function table; [context] is the RunServices of the run.
Variant RegMatchFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant RegMatchsFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant RegReplaceFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant RegReplacesFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant RegPickFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant SplitPickFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);

}  // namespace kolvane
