// The progress line's text (byte counts, elapsed time, the line with and without a transfer)
// and the transfer rate measured from successive reads.
#include "runner/progress_text.h"

#include <gtest/gtest.h>

#include <chrono>

#include "util/charset.h"

namespace kolvane {
namespace {

using namespace std::chrono_literals;

TEST(ProgressText, ByteCountsInBinaryUnits) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {1024 * 1024 - 1, "1024.0 KiB"},
        {1024 * 1024, "1.0 MiB"},
        {200LL * 1024 * 1024, "200.0 MiB"},
        {3LL * 1024 * 1024 * 1024 / 2, "1.50 GiB"},
        {-5, "0 B"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

TEST(ProgressText, ElapsedTimeInMinutesThenHours) {
    EXPECT_EQ(ElapsedText(0s), "0:00");
    EXPECT_EQ(ElapsedText(1999ms), "0:01");
    EXPECT_EQ(ElapsedText(65s), "1:05");
    EXPECT_EQ(ElapsedText(3599s), "59:59");
    EXPECT_EQ(ElapsedText(3600s + 62s), "1:01:02");
}

TEST(ProgressText, LineShowsTheTransferOnlyWhileOneIsActive) {
    RunProgress::Snapshot snapshot;
    snapshot.running = true;
    snapshot.runElapsed = 5s;
    snapshot.url = u"http://127.0.0.1:8080/file";
    snapshot.received = 1536;
    EXPECT_EQ(TextToUtf8(ProgressText(snapshot, 2048)), "0:05");

    snapshot.transferActive = true;
    EXPECT_EQ(TextToUtf8(ProgressText(snapshot, -1)), "0:05  http://127.0.0.1:8080/file  1.5 KiB");
    snapshot.expected = 4096;
    EXPECT_EQ(TextToUtf8(ProgressText(snapshot, 2048)),
              "0:05  http://127.0.0.1:8080/file  1.5 KiB / 4.0 KiB  2.0 KiB/s");
}

RunProgress::Snapshot Transfer(std::uint64_t serial, std::int64_t received,
                               RunProgress::Clock::duration elapsed) {
    RunProgress::Snapshot snapshot;
    snapshot.running = true;
    snapshot.transferActive = true;
    snapshot.transferSerial = serial;
    snapshot.received = received;
    snapshot.transferElapsed = elapsed;
    return snapshot;
}

TEST(TransferRateMeter, MeasuresTheRecentRateAndStartsAfreshForANewTransfer) {
    const auto start = RunProgress::Clock::now();
    TransferRateMeter meter;
    // The first read measures from the transfer's own start.
    EXPECT_DOUBLE_EQ(meter.Sample(Transfer(1, 1000, 500ms), start), 2000);
    // Then from the reads: 1000 bytes in each 250 ms, whatever came before.
    double rate = 0;
    for (int i = 1; i <= 12; ++i) {
        rate = meter.Sample(Transfer(1, 1000 + 1000 * i, 500ms + 250ms * i), start + 250ms * i);
    }
    EXPECT_DOUBLE_EQ(rate, 4000);
    // The window keeps the last reads only: a stalled server shows a falling, then zero rate.
    for (int i = 13; i <= 24; ++i) {
        rate = meter.Sample(Transfer(1, 13000, 500ms + 250ms * i), start + 250ms * i);
    }
    EXPECT_DOUBLE_EQ(rate, 0);
    // A new transfer does not inherit the old one's points; too short a span gives no rate.
    EXPECT_LT(meter.Sample(Transfer(2, 100, 10ms), start + 7s), 0);
    // No transfer, no rate.
    RunProgress::Snapshot idle = Transfer(2, 0, 0s);
    idle.transferActive = false;
    EXPECT_LT(meter.Sample(idle, start + 8s), 0);
}

}  // namespace
}  // namespace kolvane
