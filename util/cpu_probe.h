// The processor-usage probe behind GetCPUuseage, served from the kernel's /proc/stat.
//
// The counter instances are the processors cpu0 ... cpuN, then the total over all of them last.
// Each sample keeps, per instance, the idle time (idle + iowait) and the instance's sample time
// (the sum of its time counters), both in 100-nanosecond units; the usage over the interval
// between the last two samples is 1 − idle delta / time delta, exact for every instance.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kolvane {

// The probe's error texts (class kCpuProbeErrorClass).
inline constexpr const char* kCpuProbeErrorClass = "Exception";
inline constexpr const char* kCpuObjectMissing =
    "Unable to locate the \"Processor\" performance object";
inline constexpr const char* kCpuCounterMissing =
    "Unable to locate the \"% of CPU usage\" performance counter";
inline constexpr const char* kCpuIndexOutOfBounds = "CPU index out of bounds";

// A probe over one statistics file; the process-wide one reads /proc/stat.
class CpuProbe {
  public:
    // A probe reading [statPath] (the kernel's format: "cpu" total line and "cpuN" lines).
    explicit CpuProbe(std::string statPath = "/proc/stat");

    // Takes a new sample. Raises with kCpuObjectMissing when the file cannot be read or holds
    // no processor lines, kCpuCounterMissing when a processor line lacks the idle counter; a
    // failure leaves the previous sample in place.
    void Sample();
    // The number of counter instances (processors, then the total); samples first when unknown.
    int Count();
    // The usage of instance [index] between the last two samples, 0.0 to 1.0; 0.0 when no time
    // passed for it. Samples first when the count is unknown.
    double Usage(int index);

  private:
    std::string statPath_;
    int count_ = -1;
    std::vector<std::uint64_t> idle_;
    std::vector<std::uint64_t> previousIdle_;
    std::vector<std::uint64_t> time_;
    std::vector<std::uint64_t> previousTime_;
};

// Takes a new sample of the process-wide probe.
void CpuSample();
// The process-wide probe's number of counter instances; the last one is the total.
int CpuCount();
// The process-wide probe's usage of instance [index] between its last two samples.
double CpuUsage(int index);

}  // namespace kolvane
