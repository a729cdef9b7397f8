// The texts of the runner's log: the time stamp of a log line, the compile-error line and the
// run-time line written when a run ends, measured in the ticks of util/tick_count.h.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "util/tick_count.h"

namespace kolvane {

// The ticks from [startTick] to [nowTick] as an unsigned 32-bit difference, right across a wrap.
std::uint32_t ElapsedTicks(std::uint32_t startTick, std::uint32_t nowTick);

// "运行时间：" and [elapsedMilliseconds] in decimal: the line a run ends with when asked for.
std::u16string RunTimeLine(std::uint32_t elapsedMilliseconds);

// [time] as "yyyy-mm-dd hh:mm:ss" (24-hour clock).
std::string FormatLogTime(const std::tm& time);

// The local time now, broken down.
std::tm LocalTimeNow();

// The compile-error log line: [errorUnit] (empty for the main script), CR LF, [errorMessage],
// ": 在第 ", [errorPosition] ("line:column") with every ":" turned into " 行,第 ", " 个字符".
std::u16string CompileErrorLine(std::u16string_view errorUnit, std::u16string_view errorMessage,
                                std::u16string_view errorPosition);

}  // namespace kolvane
