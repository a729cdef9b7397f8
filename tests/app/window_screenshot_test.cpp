// A screenshot of the window on a real X server (Xvfb, started by screenshot.sh): a script with
// Chinese text in the editor and the log pane open. The picture is written for people to look
// at, and checked not to be blank: the editor's and the log pane's areas hold text pixels in
// several colours.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSet>

#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

struct AreaCounts {
    int distinctColours = 0;
    int darkPixels = 0;
};

AreaCounts CountArea(const QImage& image, const QRect& area) {
    QSet<QRgb> colours;
    AreaCounts counts;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            colours.insert(pixel);
            if (qGray(pixel) < 100) ++counts.darkPixels;
        }
    }
    counts.distinctColours = static_cast<int>(colours.size());
    return counts;
}

TEST(WindowScreenshot, ChineseScriptAndLogPane) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    TemporaryWorkingFolder folder;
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
    WaitUntil([] { return false; }, 500);  // let the server draw

    const QImage shot = window->screen()
                            ->grabWindow(window->winId())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    ASSERT_TRUE(shot.save(KOLVANE_SCREENSHOT_FILE, "PNG"));
    std::cout << "screenshot: " << KOLVANE_SCREENSHOT_FILE << "\n";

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

}  // namespace
}  // namespace kolvane::testing
