// Unpacking a gzip-encoded response body for Down, bounded and stoppable.
//
// A few megabytes of gzip can unpack to gigabytes. The body is unpacked straight from the
// received bytes into a ResponseBody (no copy of either side), stops growing at a limit, and a
// stop of the run ends the unpacking within one 32 KiB piece.
#pragma once

#include <cstdint>
#include <string_view>

#include "hostlib/http/response_body.h"

namespace kolvane {

// Unpacks the gzip member [packed] into [unpacked] (cleared first). False, with [unpacked]
// cleared, when [packed] is no valid gzip member or unpacks to more than [limit] bytes. A stop
// of the run raises RunStopped.
bool GunzipBody(std::string_view packed, std::int64_t limit, ResponseBody& unpacked);

}  // namespace kolvane
