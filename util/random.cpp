// The process-wide pseudo-random generator: a 64-bit Mersenne twister behind a mutex.
#include "util/random.h"

#include <chrono>
#include <mutex>
#include <random>

namespace kolvane {

namespace {

// The wall clock in nanoseconds mixed with the steady clock: two seeds taken within one clock
// tick still differ on most systems.
std::uint64_t ClockSeed() {
    const auto wall = std::chrono::system_clock::now().time_since_epoch().count();
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(wall) * 0x9E3779B97F4A7C15ull ^
           static_cast<std::uint64_t>(steady);
}

struct SharedGenerator {
    std::mutex mutex;
    // Seeded from the clock once, when the program first draws: every run gives another
    // sequence, with or without Randomize.
    std::mt19937_64 engine{ClockSeed()};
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
    RandomSeed(ClockSeed());
}

double RandomDouble() {
    SharedGenerator& generator = Generator();
    std::lock_guard<std::mutex> lock(generator.mutex);
    // The top 53 bits give every double of the form k / 2^53, so the result stays below 1.
    return static_cast<double>(generator.engine() >> 11) * 0x1.0p-53;
}

}  // namespace kolvane
