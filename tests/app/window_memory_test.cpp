// What the window keeps between starts and where it opens: geometry, log pane, text size, find
// history and recent files across a restart (two windows in turn on one settings folder), the
// placement from the screens, the cascade off another window of ours, and opening a dropped
// file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QUrl>

#include "app/find_bar.h"
#include "app/log_pane.h"
#include "app/recent_files.h"
#include "app/script_editor.h"
#include "app/window_placement.h"
#include "app/window_settings.h"
#include "window_test_support.h"

namespace kolvane::testing {
namespace {

// The first window is closed and destroyed inside the block, so what the second one knows can come
// only from the stored settings.
TEST(WindowMemory, SettingsSurviveARestartButTheCheckBoxesDoNot) {
    TemporaryWorkingFolder folder;
    // Declared before both windows, this object is destroyed after them, so the settings folder is
    // in place for as long as they may use it.
    ScopedConfigHome settings;
    const QRect geometry(40, 60, 600, 450);
    {
        auto window = MakeWindow();
        window->setGeometry(geometry);
        window->show();
        window->LG(u"open the pane");
        auto* splitter = Child<QSplitter>(*window, "MainSplitter");
        // The pane has to be open before its size is set, hence the log message first. The two
        // sizes add up to the splitter's height, which leaves 180 for the log.
        splitter->setSizes({splitter->height() - 180, 180});
        ASSERT_EQ(window->LogMemo()->height(), 180);
        // Both boxes start out checked. They are cleared here so that finding them checked in the
        // second window shows that their state is not stored.
        Child<QCheckBox>(*window, "IsDeBug")->setChecked(false);
        Child<QCheckBox>(*window, "IsInfo")->setChecked(false);
        window->ScriptEdit()->zoomIn(3);
        window->ScriptEdit()->SetScriptText(u"abc");
        window->Finder()->ShowFind();
        Child<QComboBox>(*window, "FindText")->setEditText("b");
        // The search is what puts "b" into the history; the first window is left with that single
        // entry.
        window->Finder()->FindNext();
        window->close();
    }
    EXPECT_TRUE(QFileInfo::exists(WindowSettings::FilePath()));
    EXPECT_TRUE(WindowSettings::FilePath().startsWith(QString::fromStdString(settings.Path())));
    auto window = MakeWindow();
    EXPECT_EQ(window->geometry(), geometry);
    EXPECT_EQ(window->ScriptEdit()->ZoomLevel(), 3);
    EXPECT_EQ(window->Finder()->FindHistory(), QStringList{"b"});
    window->show();
    window->LG(u"the pane opens as high as it was left");
    // The second window has not set any splitter size itself, so 180 must be the height stored by
    // the first.
    EXPECT_EQ(window->LogMemo()->height(), 180);
    EXPECT_TRUE(Child<QCheckBox>(*window, "IsDeBug")->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(*window, "IsInfo")->isChecked());
}

// The files are opened in the order a, b, a, which must leave two entries with a in front.
// Deleting b.kvn between the two windows prepares the case of an entry whose file is gone.
TEST(WindowMemory, RecentFilesAcrossARestart) {
    TemporaryWorkingFolder folder;
    ScopedConfigHome settings;
    WriteBytes(folder.Path() / "a.kvn", "lg(\"a\");");
    WriteBytes(folder.Path() / "b.kvn", "lg(\"b\");");
    {
        auto window = MakeWindow();
        EXPECT_FALSE(window->Recent()->Menu()->isEnabled());
        ASSERT_TRUE(window->OpenFile(folder.File("a.kvn")));
        ASSERT_TRUE(window->OpenFile(folder.File("b.kvn")));
        // Opening a file again moves it up instead of adding it twice.
        ASSERT_TRUE(window->OpenFile(folder.File("a.kvn")));
        window->close();
    }
    std::filesystem::remove(folder.Path() / "b.kvn");
    auto window = MakeWindow();
    const QList<QAction*> entries = window->Recent()->Menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    // Each entry starts with its number as a menu key, followed by the full path.
    EXPECT_EQ(entries[0]->text(), "&1 " + folder.File("a.kvn"));
    EXPECT_EQ(entries[1]->text(), "&2 " + folder.File("b.kvn"));
    entries[0]->trigger();
    EXPECT_EQ(window->ScriptEdit()->FileName(), folder.File16("a.kvn"));
    EXPECT_EQ(window->ScriptEdit()->text(), "lg(\"a\");");
    // A file that is gone leaves the list when chosen.
    window->Recent()->Menu()->actions()[1]->trigger();
    // The entry was fetched from the menu again instead of from the earlier list, since opening
    // a.kvn may have rebuilt the actions.
    EXPECT_EQ(window->Recent()->Files(), QStringList{folder.File("a.kvn")});
    // At most ten are kept, the newest first.
    for (int i = 0; i < 12; ++i) window->Recent()->Add(folder.File("f" + std::to_string(i)));
    // Twelve names join the one left, which makes 13; with ten kept, f11 down to f2 remain. The
    // names need not exist as files to be added.
    EXPECT_EQ(window->Recent()->Files().size(), RecentFiles::kLength);
    EXPECT_EQ(window->Recent()->Files().front(), folder.File("f11"));
}

TEST(WindowMemory, ADroppedFileIsOpenedNotPasted) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "dropped.kvn", "lg(\"dropped\");");
    auto window = MakeWindow();
    window->show();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder.File("dropped.kvn"))});
    // The events go to the viewport because that is the child widget of a scroll area which
    // receives drops.
    QWidget* target = window->ScriptEdit()->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // In a real drag, a widget that does not accept the enter event is not sent the drop, so
    // acceptance is checked separately.
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_EQ(window->ScriptEdit()->FileName(), folder.File16("dropped.kvn"));
    // A plain paste would have put the file's URL into the text instead of its content.
    EXPECT_EQ(window->ScriptEdit()->text(), "lg(\"dropped\");");
    EXPECT_EQ(window->windowTitle(), "dropped.kvn");
}

TEST(WindowMemory, TheCaptionMarksUnsavedChanges) {
    TemporaryWorkingFolder folder;
    WriteBytes(folder.Path() / "m.kvn", "lg(1);");
    auto window = MakeWindow(folder.File("m.kvn"));
    EXPECT_EQ(window->windowTitle(), "m.kvn");
    // The caption has to follow the edit at once; no events are processed between the insertion
    // and the check.
    window->ScriptEdit()->insert("x");
    EXPECT_EQ(window->windowTitle(), "*m.kvn");
    window->SaveScriptClick();
    EXPECT_EQ(window->windowTitle(), "m.kvn");
}

// A 1280x800 screen at 150 %: 853x533 logical pixels, a task bar of 27 at the bottom.
const QRect kSmallScaled(0, 0, 853, 506);
// This screen begins at x = 1920, directly to the right of the large one, so positions on it show
// whether the screen's offset is added.
const QRect kSecondScreen(1920, 0, 1280, 1024);

TEST(WindowPlacement, ChoosesAPlaceOnTheScreens) {
    // The expected places leave room for the frame. On the small screen the window covers y = 32
    // to 498 of 506, so 32 stay free above and 8 below, and the height shrinks from 549 to 466.
    const QSize design(546, 549);
    struct Case {
        const char* name;
        PlacementInput input;
        QRect expected;
    };
    // In the cascade case, windows already stand at (100, 100) and (132, 132). The step of 32 is
    // repeated until a place is free, which gives (164, 164), and the saved size is kept.
    const Case cases[] = {
        {"first start on a large screen: centred",
         {design, std::nullopt, {QRect(0, 0, 1920, 1080)}, QPoint(10, 10), {}},
         QRect(687, 277, 546, 549)},
        {"first start on a small scaled screen: shrunk into it",
         {design, std::nullopt, {kSmallScaled}, QPoint(10, 10), {}},
         QRect(154, 32, 546, 466)},
        {"the screen under the mouse",
         {design, std::nullopt, {QRect(0, 0, 1920, 1080), kSecondScreen}, QPoint(2000, 500), {}},
         QRect(2287, 249, 546, 549)},
        {"a saved place that fits is kept",
         {design, QRect(100, 100, 700, 600), {QRect(0, 0, 1920, 1080)}, QPoint(), {}},
         QRect(100, 100, 700, 600)},
        {"a saved place off every screen is not",
         {design, QRect(2500, 100, 700, 600), {QRect(0, 0, 1920, 1080)}, QPoint(10, 10), {}},
         QRect(687, 277, 546, 549)},
        {"a saved place too big for the small screen is not",
         {design, QRect(0, 0, 1200, 780), {kSmallScaled}, QPoint(10, 10), {}},
         QRect(154, 32, 546, 466)},
        {"another window of ours at the place: one cascade step",
         {design,
          QRect(100, 100, 700, 600),
          {QRect(0, 0, 1920, 1080)},
          QPoint(),
          {QPoint(100, 100), QPoint(132, 132)}},
         QRect(164, 164, 700, 600)},
    };
    for (const Case& oneCase : cases) {
        SCOPED_TRACE(oneCase.name);
        // Screens, mouse position and other windows are all passed in, so the result does not
        // depend on the machine running the test.
        const QRect chosen = ChooseWindowGeometry(oneCase.input);
        EXPECT_EQ(chosen, oneCase.expected);
        // Frame and all, the window stays on a screen.
        const QRect withFrame = chosen.adjusted(-kFrameSide, -kFrameTop, kFrameSide, kFrameSide);
        EXPECT_TRUE(std::any_of(oneCase.input.availableScreens.begin(),
                                oneCase.input.availableScreens.end(),
                                [&](const QRect& screen) { return screen.contains(withFrame); }));
    }
}

TEST(WindowPlacement, ASecondWindowStepsOffTheFirst) {
    TemporaryWorkingFolder folder;
    ScopedConfigHome settings;
    QPoint first;
    {
        auto window = MakeWindow();
        first = window->geometry().topLeft();
        // The window's marker stands for another running program (the test's parent process,
        // which runs): a window opened now is another instance's second window.
        const QString markers = WindowSettings::Folder() + "/windows/";
        // A marker file is named after its process id. The parent's id is used because the marker
        // must belong to a process that is running but is not this one.
        ASSERT_TRUE(QFile::rename(markers + QString::number(QCoreApplication::applicationPid()),
                                  markers + QString::number(getppid())));
        // A marker of a process that is gone counts for nothing and is removed.
        WriteBytes((markers + "999999999").toStdString(),
                   std::to_string(first.x() + kCascadeStep) + " " +
                       std::to_string(first.y() + kCascadeStep) + "\n");
        // The dead process's marker names the place one step on. If it counted, the second window
        // would land two steps from the first instead of one.
        auto second = MakeWindow();
        EXPECT_EQ(second->geometry().topLeft(), first + QPoint(kCascadeStep, kCascadeStep));
        EXPECT_FALSE(QFile::exists(markers + "999999999"));
        // The parent process keeps running, so its marker would go on counting and push the last
        // window off the first place.
        QFile::remove(markers + QString::number(getppid()));
    }
    // Alone again, the window opens at the first place.
    auto window = MakeWindow();
    EXPECT_EQ(window->geometry().topLeft(), first);
}

}  // namespace
}  // namespace kolvane::testing
