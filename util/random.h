// The program's one pseudo-random generator, shared by every thread and every library that
// needs chance (the scripts' Random and Randomize, and the host's identifier generator).
//
// One generator for the whole process, as scripts expect: Randomize in one script reseeds what
// every other caller draws from. A mutex guards it, so runner threads may draw at the same time.
#pragma once

#include <cstdint>

namespace kolvane {

// Seeds the generator with [seed]; the same seed gives the same sequence afterwards.
void RandomSeed(std::uint64_t seed);

// Seeds the generator from the clock (the scripts' Randomize).
void RandomizeFromClock();

// A number drawn evenly from [0, 1).
double RandomDouble();

}  // namespace kolvane
