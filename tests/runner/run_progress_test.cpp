// The run's progress as a user interface polls it: a download from a slow loopback server shows
// its final URL (after a redirect), its announced length and a growing byte count while it
// lasts, and nothing once the run has ended.
#include "runner/run_progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runner/kolvane_runner.h"
#include "tests/global_unit_for_tests.h"
#include "tests/hostlib/local_http_server.h"
#include "tests/runner/recording_user_interface.h"

namespace kolvane {
namespace {

using namespace std::chrono_literals;

TEST(RunProgress, PollingShowsTheTransferOfASlowDownload) {
    PrepareGlobalUnitForTests();
    testing::LocalHttpServer server;
    server.Handle("GET", "/start", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/slow");
    });
    constexpr std::size_t kChunks = 12, kChunkBytes = 2048;
    server.HandleSlowBody("/slow", kChunks, kChunkBytes, 60ms);
    server.Start();

    testing::RecordingUserInterface ui;
    TKolvane runner(u"var page = Down(\"" + server.Url16("/start") + u"\"); lg(Length(page));");
    runner.SetUserInterface(&ui);
    EXPECT_FALSE(runner.Progress().Read().running);
    runner.Start();
    std::vector<RunProgress::Snapshot> seen;
    while (runner.Outcome() == TKolvane::RunOutcome::kNotFinished) {
        const RunProgress::Snapshot snapshot = runner.Progress().Read();
        if (snapshot.transferActive && snapshot.received > 0) seen.push_back(snapshot);
        std::this_thread::sleep_for(20ms);
    }
    runner.WaitFor();
    ASSERT_EQ(ui.Lines(), std::vector<std::string>{std::to_string(kChunks * kChunkBytes)});

    ASSERT_GE(seen.size(), 3u);
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_TRUE(seen[i].running);
        EXPECT_EQ(seen[i].url, server.Url16("/slow"));
        EXPECT_EQ(seen[i].expected, static_cast<std::int64_t>(kChunks * kChunkBytes));
        EXPECT_LE(seen[i].received, seen[i].expected);
        if (i > 0) {
            EXPECT_GE(seen[i].received, seen[i - 1].received);
        }
    }
    EXPECT_LT(seen.front().received, seen.back().received);

    const RunProgress::Snapshot after = runner.Progress().Read();
    EXPECT_FALSE(after.running);
    EXPECT_FALSE(after.transferActive);
    EXPECT_GE(after.runElapsed, 12 * 60ms);
    // The elapsed time stands still once the run has ended.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(runner.Progress().Read().runElapsed, after.runElapsed);
}

}  // namespace
}  // namespace kolvane
