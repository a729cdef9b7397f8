// The CPU probe over a statistics file we write, so that every usage is exact, and over the
// system's own /proc/stat.
#include "util/cpu_probe.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/util/run_tool.h"
#include "util/error.h"

namespace kolvane {
namespace {

// Expects [action] to raise the probe's error class with [message].
void ExpectProbeError(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "no error, expected " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.ClassName(), kCpuProbeErrorClass);
        EXPECT_EQ(error.Message(), message);
    }
}

// A fake /proc/stat: counters are user nice system idle iowait irq softirq steal guest
// guest_nice, in clock ticks.
class FakeStat {
  public:
    explicit FakeStat(const std::string& name)
        : path_(std::filesystem::path(::testing::TempDir()) /
                (std::to_string(::getpid()) + "_" + name)) {}
    ~FakeStat() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    void Write(const std::string& content) { std::ofstream(path_) << content; }
    std::string Path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

constexpr const char* kFirst =
    "cpu  100 0 100 800 0 0 0 0 0 0\n"
    "cpu0 50 0 50 400 0 0 0 0 0 0\n"
    "cpu1 50 0 50 400 0 0 0 0 0 0\n"
    "intr 12345 0 0\n"
    "ctxt 999\n";

TEST(CpuProbe, UsageBetweenTwoSamplesIsExact) {
    FakeStat stat("cpu_exact_stat");
    stat.Write(kFirst);
    CpuProbe probe(stat.Path());
    EXPECT_EQ(probe.Count(), 3);
    // cpu0: 100 ticks passed, 60 idle and 10 waiting: usage 0.3. cpu1: 50 ticks, all idle: 0.0.
    // The total: 150 ticks, 120 idle: 0.2. Guest time (already in user) is not counted twice.
    stat.Write(
        "cpu  120 0 110 910 10 0 0 0 7 0\n"
        "cpu0 70 0 60 460 10 0 0 0 7 0\n"
        "cpu1 50 0 50 450 0 0 0 0 0 0\n");
    probe.Sample();
    EXPECT_DOUBLE_EQ(probe.Usage(0), 0.3);
    EXPECT_DOUBLE_EQ(probe.Usage(1), 0.0);
    EXPECT_DOUBLE_EQ(probe.Usage(2), 0.2);
}

// Before any earlier sample the usage is the average since boot; two samples of the same
// counters took no time, which gives 0.0.
TEST(CpuProbe, FirstSampleAndEqualSampleTimes) {
    FakeStat stat("cpu_first_stat");
    stat.Write(kFirst);
    CpuProbe probe(stat.Path());
    EXPECT_DOUBLE_EQ(probe.Usage(2), 0.2);
    probe.Sample();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.Usage(i), 0.0) << i;
}

TEST(CpuProbe, IndexOutOfBounds) {
    FakeStat stat("cpu_bounds_stat");
    stat.Write(kFirst);
    CpuProbe probe(stat.Path());
    for (int index : {-1, 3, 100})
        ExpectProbeError([&] { probe.Usage(index); }, kCpuIndexOutOfBounds);
}

// A failed sample raises and leaves the previous one in place.
TEST(CpuProbe, FailuresKeepThePreviousSample) {
    FakeStat stat("cpu_failure_stat");
    stat.Write(kFirst);
    CpuProbe probe(stat.Path());
    probe.Sample();
    stat.Write(
        "cpu  120 0 110 910 10 0 0 0 0 0\n"
        "cpu0 70 0 60 460 10 0 0 0 0 0\n"
        "cpu1 50 0 50 450 0 0 0 0 0 0\n");
    probe.Sample();

    const std::pair<const char*, const char*> cases[] = {
        {"intr 1 2 3\n", kCpuObjectMissing},
        {"cpu0 1 2 3 4\n", kCpuObjectMissing},
        {"cpu  1 2 3\ncpu0 1 2 3 4\n", kCpuCounterMissing},
        {"cpu  1 2 3 4\ncpu0 1 2 x 4\n", kCpuCounterMissing},
    };
    for (const auto& [content, message] : cases) {
        stat.Write(content);
        ExpectProbeError([&] { probe.Sample(); }, message);
    }
    std::filesystem::remove(stat.Path());
    ExpectProbeError([&] { probe.Sample(); }, kCpuObjectMissing);

    EXPECT_EQ(probe.Count(), 3);
    EXPECT_DOUBLE_EQ(probe.Usage(0), 0.3);
    EXPECT_DOUBLE_EQ(probe.Usage(2), 0.2);
}

// The system's probe: one instance per cpuN line of /proc/stat plus the total, each usage
// within 0 .. 1.
TEST(CpuProbe, SystemProbeReadsProcStat) {
    const std::string lines = testing::RunTool("grep -c '^cpu[0-9]' /proc/stat");
    const int processors = std::stoi(lines);
    CpuSample();
    EXPECT_EQ(CpuCount(), processors + 1);
    volatile double spin = 0;
    for (int i = 0; i < 20000000; ++i) spin = spin + i;
    CpuSample();
    for (int i = 0; i < CpuCount(); ++i) {
        const double usage = CpuUsage(i);
        EXPECT_GE(usage, 0.0) << i;
        EXPECT_LE(usage, 1.0) << i;
    }
    ExpectProbeError([] { CpuUsage(CpuCount()); }, kCpuIndexOutOfBounds);
}

}  // namespace
}  // namespace kolvane
