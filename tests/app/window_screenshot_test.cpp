// A screenshot of the window on a real X server (Xvfb, started by screenshot.sh): a script with
// Chinese text in the editor and the log pane open. The picture is written for people to look
// at, and checked not to be blank: the editor's and the log pane's areas hold text pixels in
// several colours.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>

#include "app/find_bar.h"
#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// Brings the main window into a known state on a real X display, grabs its pixels into a PNG and
// judges the drawing by counts, not by comparison with a stored picture. CountArea gathers those
// counts for one rectangle and AreaCounts carries them to the expectations. Widget positions are
// logical pixels while a grab has device pixels, so the first two tests scale a widget's rectangle
// before counting. The scaled test compares logical rectangles with the screen instead and saves
// its picture only for viewing.
struct AreaCounts {
    int distinctColours = 0;
    int darkPixels = 0;
};

AreaCounts CountArea(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    AreaCounts counts;
    // Clipping keeps pixel() inside the image. An area wholly outside gives an empty rectangle,
    // the loops do not run and both counts stay 0, so a minimum check fails.
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            // qGray weighs the channels (11 red, 16 green, 5 blue, over 32), so coloured text can
            // count as dark too: pure red gives 87 and counts, pure green gives 127 and does not.
            if (qGray(pixel) < 100) ++counts.darkPixels;
        }
    }
    counts.distinctColours = static_cast<int>(colours.size());
    return counts;
}

TEST(WindowScreenshot, ChineseScriptAndLogPane) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    // Declared before the window, so it is destroyed after it: the window is gone before the
    // folder is removed.
    TemporaryWorkingFolder folder;
    // The script has to be on disk before MakeWindow is given its path. Its loop logs the title
    // three times, for i = 1, 2 and 3.
    WriteBytes(
        folder.Path() / "示例.kvn",
        "// \xE7\xA4\xBA\xE4\xBE\x8B\xE8\x84\x9A\xE6\x9C\xAC\xEF\xBC\x9A\xE6\x8A\x93\xE5\x8F\x96"
        "\xE7\xBD\x91\xE9\xA1\xB5\xE6\xA0\x87\xE9\xA2\x98\n"
        "var title = \"\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\";\n"
        "for (var i = 1; i <= 3; i++) {\n"
        "\tlg(title);\n"
        "}\n");
    auto window = MakeWindow(folder.File("示例.kvn"));
    window->show();
    window->RunScriptClick();
    ASSERT_TRUE(WaitUntil([&] { return window->RunnersGone(); }));
    auto* log = Child<QPlainTextEdit>(*window, "LogMemo");
    ASSERT_TRUE(log->isVisible());
    ASSERT_TRUE(log->toPlainText().contains("你好，世界")) << log->toPlainText().toStdString();
    // The condition never holds, so this is a fixed pause of about 500 ms that keeps handling
    // events. A plain sleep would leave pending paint events unhandled.
    WaitUntil([] { return false; }, 500);  // let the server draw

    // RGB32 has no varying alpha, so pixels count as distinct colours only when their red, green
    // or blue differs.
    const QImage shot = window->screen()
                            ->grabWindow(window->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(KOLVANE_SCREENSHOT_FILE, "PNG"));
    std::cout << "screenshot: " << KOLVANE_SCREENSHOT_FILE << "\n";

    // Device pixels per logical pixel: a window 800 wide grabbed as 1200 columns gives 1.5, and a
    // widget at x = 10 then starts at column 15. Without the cast the integer division would give
    // 1.
    const double scale = shot.width() / static_cast<double>(window->width());
    auto areaOf = [&](QWidget* widget) {
        const QRect local(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        return QRect(static_cast<int>(local.x() * scale), static_cast<int>(local.y() * scale),
                     static_cast<int>(local.width() * scale),
                     static_cast<int>(local.height() * scale));
    };
    const AreaCounts editor = CountArea(shot, areaOf(window->ScriptEdit()));
    const AreaCounts logPane = CountArea(shot, areaOf(log));
    EXPECT_GT(editor.distinctColours, 20);
    EXPECT_GT(editor.darkPixels, 300);
    EXPECT_GT(logPane.darkPixels, 300);
    window->close();
}

// [name] beside the window's screenshot in the build folder.
QString ShotPath(const char* name) {
    // Only the folder of the configured path is used; its file name is replaced by the given one.
    return QFileInfo(QStringLiteral(KOLVANE_SCREENSHOT_FILE)).dir().filePath(name);
}

TEST(WindowScreenshot, FindBarInUse) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->show();
    window->ScriptEdit()->SetScriptText(
        u"// 抓取页面标题\nvar html = GetHtml(\"http://127.0.0.1/\");\n"
        u"var title = RegMatch(html, \"<title>(.*?)</title>\", 1);\nlg(title);\n");
    window->Finder()->ShowReplace();
    Child<QComboBox>(*window, "FindText")->setEditText("Reg\\w+");
    Child<QComboBox>(*window, "ReplaceText")->setEditText("RegPick");
    Child<QCheckBox>(*window, "RegularExpression")->setChecked(true);
    // The pattern Reg\w+ first matches in the third line of the script and stops at the
    // parenthesis, which is no word character, so exactly RegMatch is selected. The replacement
    // text is only shown, not applied.
    ASSERT_TRUE(window->Finder()->FindNext());
    EXPECT_EQ(window->ScriptEdit()->selectedText(), "RegMatch");
    WaitUntil([] { return false; }, 500);  // let the server draw
    const QImage shot = window->screen()
                            ->grabWindow(window->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_TRUE(shot.save(ShotPath("find_bar.png"), "PNG"));
    std::cout << "screenshot: " << ShotPath("find_bar.png").toStdString() << "\n";
    // The bar's area is drawn, with its text.
    const double scale = shot.width() / static_cast<double>(window->width());
    const QPoint barAt = window->Finder()->mapTo(window.get(), QPoint(0, 0));
    const QRect bar(static_cast<int>(barAt.x() * scale), static_cast<int>(barAt.y() * scale),
                    static_cast<int>(window->Finder()->width() * scale),
                    static_cast<int>(window->Finder()->height() * scale));
    EXPECT_GT(CountArea(shot, bar).darkPixels, 200);
    // The text was never saved, so the flag is cleared first and close() meets an editor without
    // changes.
    window->ScriptEdit()->setModified(false);
    window->close();
}

// Run with a 1280x800 screen and QT_SCALE_FACTOR=1.5 (screenshot.sh's second use): the window
// opens inside the screen's 853x533 logical pixels, bottom bar and log pane included.
TEST(WindowScaledScreenshot, FitsASmallScreenAtOneAndAHalf) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(screen->geometry().size(), QSize(853, 533)) << "1280x800 at 1.5 expected";
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->ScriptEdit()->SetScriptText(u"// 示例\nlg(\"你好\");\n");
    window->show();
    window->LG(u"日志窗格在屏幕之内");
    ASSERT_TRUE(WaitUntil([&] { return window->isVisible(); }));
    WaitUntil([] { return false; }, 800);
    const QRect available = screen->availableGeometry();
    // frameGeometry() includes the window manager's title bar and borders where there are any, so
    // these have to fit as well.
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(available.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    for (const char* name : {"Panel1", "LogMemo", "TntButton2"}) {
        QWidget* part = Child<QWidget>(*window, name);
        ASSERT_TRUE(part->isVisible()) << name;
        // isVisible() stays true for a widget that lies beyond the screen's edge, so the position
        // is checked separately, in the global coordinates that the available area uses.
        const QRect onScreen(part->mapToGlobal(QPoint(0, 0)), part->size());
        EXPECT_TRUE(available.contains(onScreen)) << name;
    }
    // Window id 0 grabs the whole screen, which shows where the window sits on it.
    const QImage shot = screen->grabWindow(0).toImage();
    ASSERT_TRUE(shot.save(ShotPath("window_scaled.png"), "PNG"));
    std::cout << "screenshot: " << ShotPath("window_scaled.png").toStdString() << "\n";
    window->close();
}

}  // namespace
}  // namespace kolvane::testing
