// The processor-usage probe: samples of /proc/stat and the usage between two of them.
#include "util/cpu_probe.h"

#include <unistd.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "util/error.h"

namespace kolvane {
namespace {

// One instance's counters of a sample, in 100-nanosecond units.
struct InstanceCounters {
    std::uint64_t idle = 0;
    std::uint64_t time = 0;
};

// 100-nanosecond units per clock tick of /proc/stat.
std::uint64_t UnitsPerTick() {
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return ticks > 0 ? 10000000 / static_cast<std::uint64_t>(ticks) : 100000;
}

// The counters of one "cpu..." line after its name: user nice system idle iowait irq softirq
// steal (guest time is already part of user). False when the idle counter is missing.
bool ParseCounters(std::istringstream& fields, InstanceCounters& counters) {
    std::uint64_t values[8] = {};
    int read = 0;
    while (read < 8 && fields >> values[read]) ++read;
    if (read < 4) return false;
    const std::uint64_t unit = UnitsPerTick();
    counters.idle = (values[3] + values[4]) * unit;
    std::uint64_t total = 0;
    for (int i = 0; i < read; ++i) total += values[i];
    counters.time = total * unit;
    return true;
}

}  // namespace

CpuProbe::CpuProbe(std::string statPath) : statPath_(std::move(statPath)) {}

void CpuProbe::Sample() {
    std::ifstream file(statPath_);
    if (!file) Raise(kCpuProbeErrorClass, kCpuObjectMissing);

    // The processors in file order, then the total ("cpu" alone) last.
    std::vector<InstanceCounters> processors;
    InstanceCounters total;
    bool haveTotal = false;
    std::string line;
    while (std::getline(file, line)) {
        if (line.compare(0, 3, "cpu") != 0) continue;
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        InstanceCounters counters;
        if (!ParseCounters(fields, counters)) Raise(kCpuProbeErrorClass, kCpuCounterMissing);
        if (name == "cpu") {
            total = counters;
            haveTotal = true;
        } else {
            processors.push_back(counters);
        }
    }
    if (!haveTotal) Raise(kCpuProbeErrorClass, kCpuObjectMissing);
    processors.push_back(total);

    // A new layout (first sample, or processors brought on- or off-line) starts from zero
    // counters, so its first usage is the average since boot.
    const auto count = static_cast<int>(processors.size());
    if (count != count_) {
        count_ = count;
        idle_.assign(count, 0);
        time_.assign(count, 0);
    }
    previousIdle_ = idle_;
    previousTime_ = time_;
    for (int i = 0; i < count; ++i) {
        idle_[i] = processors[i].idle;
        time_[i] = processors[i].time;
    }
}

int CpuProbe::Count() {
    if (count_ < 0) Sample();
    return count_;
}

double CpuProbe::Usage(int index) {
    if (count_ < 0) Sample();
    if (index < 0 || index >= count_) Raise(kCpuProbeErrorClass, kCpuIndexOutOfBounds);
    const auto elapsed =
        static_cast<double>(static_cast<std::int64_t>(time_[index] - previousTime_[index]));
    if (elapsed <= 0) return 0.0;
    const auto idle =
        static_cast<double>(static_cast<std::int64_t>(idle_[index] - previousIdle_[index]));
    // The kernel's iowait count may step back a little; the usage stays within 0 .. 1.
    const double usage = 1.0 - idle / elapsed;
    return usage < 0.0 ? 0.0 : usage > 1.0 ? 1.0 : usage;
}

namespace {

// The process-wide probe, shared by every run. Runs are one at a time; the lock only keeps a
// stray second caller from tearing a sample.
std::mutex probeMutex;

CpuProbe& SystemProbe() {
    static CpuProbe probe;
    return probe;
}

}  // namespace

void CpuSample() {
    std::lock_guard lock(probeMutex);
    SystemProbe().Sample();
}

int CpuCount() {
    std::lock_guard lock(probeMutex);
    return SystemProbe().Count();
}

double CpuUsage(int index) {
    std::lock_guard lock(probeMutex);
    return SystemProbe().Usage(index);
}

}  // namespace kolvane
