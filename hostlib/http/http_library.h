// The HTTP part of the runner library: the script class THttpGet, the object _Get (the run's
// current client) and the handlers of Down, ClearDownCache and SetProxy, which the runner
// function table (hostlib/per_run/runner_functions.cpp) holds in its own order.
#pragma once

#include <cstdint>

#include "engine/binding.h"
#include "engine/script.h"
#include "engine/variant.h"

namespace kolvane {

class RunServices;
class TfsMethodHelper;

// Publishes THttpGet's AllowCookies, HandleRedirects, RedirectMaximum, ProtocolVersion,
// HTTPOptions, MaxAuthRetries, Name and Tag (idempotent).
void RegisterHttpGetProperties();

// Binds the class THttpGet on [script], bound to [run].
void AddHttpGetClass(TfsScript& script, RunServices& run);
// The class row of THttpGet, for the library reference.
const TfsClassRow& HttpGetClassRow();

// Adds the object _Get: the run's current client.
void AddHttpGetObject(TfsScript& script, RunServices& run);

// The handlers of the function table; [context] is the RunServices of the run.
Variant DownFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant ClearDownCacheFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);
Variant SetProxyFunction(void* context, std::int32_t instance, TfsMethodHelper& caller);

}  // namespace kolvane
