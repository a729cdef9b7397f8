// The millisecond tick counter: the run-time line measures runs with it and scripts read it
// through gettickcount.
#pragma once

#include <cstdint>

namespace kolvane {

// Milliseconds of the monotonic clock, truncated to 32 bits (the counter wraps after ~49 days).
std::uint32_t TickCount();

}  // namespace kolvane
