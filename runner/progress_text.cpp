// The progress line's text and the transfer rate behind it.
#include "runner/progress_text.h"

#include <chrono>
#include <cstdio>

#include "util/charset.h"

namespace kolvane {

std::string ByteCountText(std::int64_t bytes) {
    // A negative count shows as "0 B". Counts below 1024 stay whole, without a decimal.
    if (bytes < 1024) return std::to_string(bytes < 0 ? 0 : bytes) + " B";
    static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // The bound on unit stops at the last name, so larger values just grow: 5120 TiB stays
    // "5120.00 TiB". 1536 bytes never enter the loop and give "1.5 KiB".
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Gigabytes with two decimals: one would hide 100 MiB of progress.
    std::snprintf(text, sizeof text, unit >= 2 ? "%.2f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string ElapsedText(RunProgress::Clock::duration elapsed) {
    // The cast drops fractions, so 59.9 seconds still shows "0:59".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    const long long total = seconds < 0 ? 0 : static_cast<long long>(seconds);
    char text[32];
    // 3725 seconds give "1:02:05" (3725 / 60 = 62, and 62 % 60 = 2); 725 give "12:05".
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    }
    return text;
}

std::u16string ProgressText(const RunProgress::Snapshot& snapshot, double bytesPerSecond) {
    std::u16string line = Utf8ToText(ElapsedText(snapshot.runElapsed));
    if (!snapshot.transferActive) return line;
    line += u"  ";
    line += snapshot.url;
    std::string counts = "  " + ByteCountText(snapshot.received);
    // Only a negative total means unknown; an announced length of 0 is shown.
    if (snapshot.expected >= 0) counts += " / " + ByteCountText(snapshot.expected);
    if (bytesPerSecond >= 0) {
        counts += "  " + ByteCountText(static_cast<std::int64_t>(bytesPerSecond)) + "/s";
    }
    line += Utf8ToText(counts);
    return line;
}

double TransferRateMeter::Sample(const RunProgress::Snapshot& snapshot,
                                 RunProgress::Clock::time_point now) {
    if (!snapshot.transferActive) {
        count_ = 0;
        return -1;
    }
    // RunProgress raises the serial before it marks a transfer active, so even the first one
    // differs from the initial 0 here.
    if (snapshot.transferSerial != serial_) {
        serial_ = snapshot.transferSerial;
        count_ = 0;
        // The transfer's own start is the first point: a rate shows from the first read on.
        points_[0] = {now - snapshot.transferElapsed, 0};
        count_ = 1;
        next_ = 1;
    }
    points_[next_] = {now, snapshot.received};
    next_ = (next_ + 1) % kPoints;
    if (count_ < kPoints) ++count_;
    // The points form a ring. After a transfer's first sample next_ and count_ are 2, so the
    // oldest is slot 0 and the newest slot 1. Once full, the oldest is the slot written next.
    const Point& oldest = points_[(next_ + kPoints - count_) % kPoints];
    const Point& newest = points_[(next_ + kPoints - 1) % kPoints];
    const double seconds = std::chrono::duration<double>(newest.time - oldest.time).count();
    // Too short a span measures the scheduler rather than the network.
    if (seconds < 0.2) return -1;
    // This is the average over the whole span: 262144 bytes in 0.5 seconds give 524288, shown as
    // "512.0 KiB/s".
    return static_cast<double>(newest.received - oldest.received) / seconds;
}

}  // namespace kolvane
