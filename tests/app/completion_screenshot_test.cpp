// A screenshot of the editor's completion list with the declaration tip beside it, on a real X
// server (Xvfb, started by screenshot.sh), after a list that closed while the line was typed. The
// list and the tip are windows of their own, so the screen is grabbed, not the main window. The
// picture is for people to look at; it is checked not to be blank where the list and the tip are.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>

#include "app/script_completion.h"
#include "app/script_editor.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// How many pixels of [area] in [image] are dark (text).
int DarkPixels(const QImage& image, const QRect& area) {
    int dark = 0;
    const QRect clipped = area.intersected(image.rect());
    for (int y = clipped.top(); y <= clipped.bottom(); ++y) {
        for (int x = clipped.left(); x <= clipped.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) ++dark;
        }
    }
    return dark;
}

TEST(WindowScreenshot, CompletionListWithItsTip) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run under Xvfb (screenshot.sh)";
    TemporaryWorkingFolder folder;
    auto window = MakeWindow();
    window->resize(900, 600);
    window->move(0, 0);
    window->show();
    TKolMemo* editor = window->ScriptEdit();
    editor->setText("var page = Down(\"http://127.0.0.1/\");\n");
    editor->setCursorPosition(1, 0);
    window->activateWindow();
    editor->setFocus();
    QTest::keyClicks(editor, "var title = GetM");
    ASSERT_TRUE(editor->isListActive());
    auto* completion = editor->findChild<ScriptCompletion*>();
    ASSERT_NE(completion, nullptr);
    ASSERT_TRUE(completion->ListTip()->isVisible());
    WaitUntil([] { return false; }, 500);  // let the server draw

    // "var" opened a list that the blank closed: no empty box of it may stay on the screen.
    QListWidget* list = nullptr;
    for (QListWidget* candidate : editor->findChildren<QListWidget*>()) {
        if (!candidate->isVisible()) continue;
        EXPECT_EQ(list, nullptr) << "more than one list on the screen";
        EXPECT_GT(candidate->count(), 0) << "an empty list box is left on the screen";
        list = candidate;
    }
    ASSERT_NE(list, nullptr);
    const QRect listArea(list->mapToGlobal(QPoint(0, 0)), list->size());
    const QRect tipArea(completion->ListTip()->pos(), completion->ListTip()->size());
    const QRect windowArea = window->frameGeometry();
    const QRect shown = windowArea.united(listArea).united(tipArea);

    QImage shot = window->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(shot.isNull());
    const QString file =
        QFileInfo(QStringLiteral(KOLVANE_SCREENSHOT_FILE)).dir().filePath("completion.png");
    ASSERT_TRUE(shot.copy(shown).save(file, "PNG"));
    std::cout << "screenshot: " << file.toStdString() << "\n";
    EXPECT_GT(DarkPixels(shot, listArea), 100);
    EXPECT_GT(DarkPixels(shot, tipArea), 100);
    editor->cancelList();
    editor->setModified(false);  // closes without asking to save
    window->close();
}

}  // namespace
}  // namespace kolvane::testing
