// The database part of the runner library: the script classes KConnection and KQuery and the
// functions CreateConnection, ConnectDB and CreateQuery, bound to the run (RunServices) that
// owns every connection and query a script makes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/binding.h"
#include "engine/script.h"
#include "engine/variant.h"

namespace kolvane {

class KConnection;
class RunServices;
class TfsMethodHelper;

// Publishes the settings of KConnection and KQuery (idempotent).
void RegisterDatabaseProperties();

// Binds the classes KConnection and KQuery on [script], bound to [run].
void AddDatabaseClasses(TfsScript& script, RunServices& run);

// The class rows of KConnection, KQuery and KParams, for the library reference.
std::span<const TfsClassRow* const> DatabaseClassRows();

// NewConnection: a new, unconnected connection that the run owns until the script frees it.
KConnection& NewConnection(RunServices& run);

// The handlers of the function table; [context] is the RunServices of the run.
Variant CreateConnectionFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant ConnectDBFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant CreateQueryFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);

}  // namespace kolvane
