// Log texts of the runner: time stamps, the compile-error line, the run-time line and ticks.
#include "runner/run_log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace kolvane {
namespace {

// In std::tm the year counts from 1900 and the month from 0, so tm_mon 2 must print as 03; the
// one-digit fields check the zero padding.
TEST(RunLog, TimeStampPattern) {
    std::tm time{};
    time.tm_year = 2011 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 5;
    time.tm_hour = 14;
    time.tm_min = 7;
    time.tm_sec = 9;
    EXPECT_EQ(FormatLogTime(time), "2011-03-05 14:07:09");
    time = {};
    time.tm_year = 1999 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 31;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 59;
    EXPECT_EQ(FormatLogTime(time), "1999-12-31 23:59:59");
    // The current time has no fixed text to compare with, so only its shape is checked.
    EXPECT_TRUE(std::regex_match(FormatLogTime(LocalTimeNow()),
                                 std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")));
}

TEST(RunLog, RunTimeLine) {
    EXPECT_EQ(RunTimeLine(0), u"运行时间：0");
    EXPECT_EQ(RunTimeLine(1234), u"运行时间：1234");
    // The largest 32-bit value; a signed conversion on the way would print -1.
    EXPECT_EQ(RunTimeLine(4294967295u), u"运行时间：4294967295");
}

TEST(RunLog, ElapsedTicksAcrossTheWrap) {
    EXPECT_EQ(ElapsedTicks(1000, 1500), 500u);
    // The counter wraps between the reads: 296 ticks up to 2^32 plus 204 after it give 500.
    EXPECT_EQ(ElapsedTicks(4294967000u, 204), 500u);
    EXPECT_EQ(ElapsedTicks(7, 7), 0u);
    const std::uint32_t start = TickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = ElapsedTicks(start, TickCount());
    EXPECT_GE(elapsed, 30u);
    // The wide upper bound tolerates a late wake-up, yet ticks in microseconds would exceed it.
    EXPECT_LT(elapsed, 5000u);
}

TEST(RunLog, CompileErrorLine) {
    // An empty first argument still leaves the leading line break.
    EXPECT_EQ(CompileErrorLine(u"", u"Identifier expected", u"12:5"),
              u"\r\nIdentifier expected: 在第 12 行,第 5 个字符");
    EXPECT_EQ(CompileErrorLine(u"lib.kvn", u"';' expected", u"3:7"),
              u"lib.kvn\r\n';' expected: 在第 3 行,第 7 个字符");
    // Every ":" of the position is replaced, not only the first.
    EXPECT_EQ(CompileErrorLine(u"", u"m", u"1:2:3"), u"\r\nm: 在第 1 行,第 2 行,第 3 个字符");
    EXPECT_EQ(CompileErrorLine(u"", u"m", u""), u"\r\nm: 在第  个字符");
}

}  // namespace
}  // namespace kolvane
