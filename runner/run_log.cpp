// Log texts of the runner: time stamps, the compile-error line and the run-time line.
#include "runner/run_log.h"

#include <time.h>

#include <cstdio>

namespace kolvane {

std::uint32_t ElapsedTicks(std::uint32_t startTick, std::uint32_t nowTick) {
    // Unsigned arithmetic wraps modulo 2^32, which is exactly the counter's own wrap.
    return nowTick - startTick;
}

std::u16string RunTimeLine(std::uint32_t elapsedMilliseconds) {
    const std::string digits = std::to_string(elapsedMilliseconds);
    return u"运行时间：" + std::u16string(digits.begin(), digits.end());
}

std::string FormatLogTime(const std::tm& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return text;
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

std::u16string CompileErrorLine(std::u16string_view errorUnit, std::u16string_view errorMessage,
                                std::u16string_view errorPosition) {
    std::u16string line(errorUnit);
    line += u"\r\n";
    line += errorMessage;
    line += u": 在第 ";
    for (const char16_t c : errorPosition) {
        if (c == u':')
            line += u" 行,第 ";
        else
            line += c;
    }
    line += u" 个字符";
    return line;
}

}  // namespace kolvane
