// The process-wide pseudo-random generator: a 64-bit Mersenne twister behind a mutex.
#include "util/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace kolvane {

namespace {

struct SharedGenerator {
    std::mutex mutex;
    // Until a program calls Randomize the sequence is the same on every start, so a script
    // that never reseeds behaves the same way each run.
    std::mt19937_64 engine;
};

SharedGenerator& Generator() {
    static SharedGenerator generator;
    return generator;
}

}  // namespace

void RandomSeed(std::uint64_t seed) {
    SharedGenerator& generator = Generator();
    std::lock_guard<std::mutex> lock(generator.mutex);
    generator.engine.seed(seed);
}

void RandomizeFromClock() {
    // The wall clock in nanoseconds mixed with the steady clock: two calls within one clock
    // tick still get different seeds on most systems.
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    RandomSeed(static_cast<std::uint64_t>(wall) * 0x9E3779B97F4A7C15ull ^
               static_cast<std::uint64_t>(steady));
}

double RandomDouble() {
    SharedGenerator& generator = Generator();
    std::lock_guard<std::mutex> lock(generator.mutex);
    // The top 53 bits give every double of the form k / 2^53, so the result stays below 1.
    return static_cast<double>(generator.engine() >> 11) * 0x1.0p-53;
}

}  // namespace kolvane
