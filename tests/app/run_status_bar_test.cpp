// The window's status bar during a run: a download from a slow loopback server shows its URL
// and a byte count of the announced total that grows as the bytes come in, beside the run's
// elapsed time; once the run has ended the field is empty again.
#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <chrono>
#include <vector>

#include "app/script_editor.h"
#include "tests/hostlib/local_http_server.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(RunStatusBar, ShowsTheTransferWhileTheRunLasts) {
    TemporaryWorkingFolder folder;
    LocalHttpServer server;
    server.HandleSlowBody("/slow", 24, 2048, 60ms);
    server.Start();
    auto window = MakeWindow();
    auto* status = Child<QLabel>(*window, "RunStatus");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->parentWidget(), window->statusBar());
    EXPECT_TRUE(status->text().isEmpty());

    const QString url = QString::fromStdString(server.Url("/slow"));
    window->ScriptEdit()->SetScriptText(u"var page = Down(\"" + url.toStdU16String() +
                                        u"\");\nlg(Length(page));");
    window->RunScriptClick();
    // "m:ss  URL  N unit / 48.0 KiB" and then the rate.
    const QRegularExpression transfer(
        QStringLiteral("^\\d+:\\d\\d  ") + QRegularExpression::escape(url) +
        QStringLiteral("  ([0-9.]+) (B|KiB) / 48\\.0 KiB"));
    std::vector<double> counts;
    bool sawElapsed = false;
    ASSERT_TRUE(WaitUntil([&] {
        const QString text = status->text();
        if (text.contains(QRegularExpression(QStringLiteral("^\\d+:\\d\\d")))) sawElapsed = true;
        const QRegularExpressionMatch match = transfer.match(text);
        if (match.hasMatch()) {
            const double bytes =
                match.captured(1).toDouble() * (match.captured(2) == u"KiB" ? 1024 : 1);
            if (counts.empty() || counts.back() != bytes) counts.push_back(bytes);
        }
        return window->RunnersGone();
    }, 30000));
    EXPECT_TRUE(sawElapsed);
    ASSERT_GE(counts.size(), 2u) << "status never showed the byte count growing; log: "
                                 << LogText(*window).toStdString();
    for (std::size_t i = 1; i < counts.size(); ++i) EXPECT_GT(counts[i], counts[i - 1]);
    EXPECT_LE(counts.back(), 48 * 1024);
    EXPECT_TRUE(LogText(*window).contains(" 49152"));
    EXPECT_TRUE(status->text().isEmpty());
}

}  // namespace
}  // namespace kolvane::testing
