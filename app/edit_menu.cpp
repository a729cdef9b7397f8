// EditMenu: the edit commands and their keys.
#include "app/edit_menu.h"

#include <QAction>
#include <QInputDialog>
#include <QMenu>
#include <QMenuBar>

#include "app/find_bar.h"
#include "app/script_editor.h"

namespace kolvane {

// Builds the Edit menu and ties its actions to the editor and the find bar. The constructor first
// creates the actions through Add, which fixes their menu order, then connects them and finally
// hands some of the same actions to the editor's context menu. Most commands go straight to an
// editor or find bar method; finding the next match and going to a line need a decision or a
// dialog first and are handled here. The menu bar is the parent and owns this object, which only
// borrows the editor and the find bar.
EditMenu::EditMenu(TKolMemo* editor, FindBar* findBar, QMenuBar* menuBar)
    : QObject(menuBar), editor_(editor), findBar_(findBar) {
    menu_ = menuBar->addMenu(tr("编辑(&E)"));
    menu_->setObjectName(QStringLiteral("EditMnu"));
    const auto key = [](QKeyCombination combination) { return QKeySequence(combination); };

    QAction* const undo = Add("mnuUndo", tr("撤销(&U)"), {key(Qt::CTRL | Qt::Key_Z)});
    // The menu shows the first key of a list, here Ctrl+Y; Ctrl+Shift+Z works as well.
    QAction* const redo = Add("mnuRedo", tr("重做(&R)"),
                              {key(Qt::CTRL | Qt::Key_Y), key(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    menu_->addSeparator();
    QAction* const cut = Add("mnuCut", tr("剪切(&T)"), {key(Qt::CTRL | Qt::Key_X)});
    QAction* const copy = Add("mnuCopy", tr("复制(&C)"), {key(Qt::CTRL | Qt::Key_C)});
    QAction* const paste = Add("mnuPaste", tr("粘贴(&P)"), {key(Qt::CTRL | Qt::Key_V)});
    QAction* const selectAll = Add("mnuSelectAll", tr("全选(&A)"), {key(Qt::CTRL | Qt::Key_A)});
    menu_->addSeparator();
    QAction* const find = Add("mnuFind", tr("查找(&F)..."), {key(Qt::CTRL | Qt::Key_F)});
    QAction* const replace = Add("mnuReplace", tr("替换(&E)..."), {key(Qt::CTRL | Qt::Key_H)});
    QAction* const findNext = Add("mnuFindNext", tr("查找下一个(&N)"), {QKeySequence(Qt::Key_F3)});
    QAction* const findPrevious =
        Add("mnuFindPrevious", tr("查找上一个(&V)"), {key(Qt::SHIFT | Qt::Key_F3)});
    QAction* const goToLine = Add("mnuGoToLine", tr("转到行(&G)..."), {key(Qt::CTRL | Qt::Key_G)});
    menu_->addSeparator();
    QAction* const comment =
        Add("mnuToggleComment", tr("注释/取消注释(&M)"), {key(Qt::CTRL | Qt::Key_Slash)});
    menu_->addSeparator();
    // On many keyboards plus is Shift and the equals key, so Ctrl+= lets the user zoom in without
    // Shift.
    QAction* const zoomIn = Add("mnuZoomIn", tr("放大(&I)"),
                                {key(Qt::CTRL | Qt::Key_Plus), key(Qt::CTRL | Qt::Key_Equal)});
    QAction* const zoomOut = Add("mnuZoomOut", tr("缩小(&O)"), {key(Qt::CTRL | Qt::Key_Minus)});
    QAction* const zoomReset = Add("mnuZoomReset", tr("正常大小(&Z)"), {key(Qt::CTRL | Qt::Key_0)});

    connect(undo, &QAction::triggered, editor_, &TKolMemo::undo);
    connect(redo, &QAction::triggered, editor_, &TKolMemo::redo);
    connect(cut, &QAction::triggered, editor_, &TKolMemo::cut);
    connect(copy, &QAction::triggered, editor_, &TKolMemo::copy);
    connect(paste, &QAction::triggered, editor_, &TKolMemo::paste);
    // The lambda is needed because triggered carries a bool that is false for an uncheckable
    // action. Connected directly, it would reach selectAll as its argument and clear the
    // selection.
    connect(selectAll, &QAction::triggered, editor_, [this] { editor_->selectAll(true); });
    connect(find, &QAction::triggered, findBar_, &FindBar::ShowFind);
    connect(replace, &QAction::triggered, findBar_, &FindBar::ShowReplace);
    // Find next with nothing to find yet opens the bar to ask for it.
    connect(findNext, &QAction::triggered, this, [this] {
        // A visible bar goes to FindNext even with an empty history.
        if (findBar_->FindHistory().isEmpty() && !findBar_->isVisible()) {
            findBar_->ShowFind();
        } else {
            findBar_->FindNext();
        }
    });
    connect(findPrevious, &QAction::triggered, findBar_, &FindBar::FindPrevious);
    connect(goToLine, &QAction::triggered, this, &EditMenu::GoToLine);
    connect(comment, &QAction::triggered, editor_, &TKolMemo::ToggleLineComment);
    // The lambda picks the overload without arguments, which zooms by one step, and drops the
    // signal's bool.
    connect(zoomIn, &QAction::triggered, editor_, [this] { editor_->zoomIn(); });
    connect(zoomOut, &QAction::triggered, editor_, [this] { editor_->zoomOut(); });
    // Zoom is an offset in points from the font's own size, so 0 restores that size.
    connect(zoomReset, &QAction::triggered, editor_, [this] { editor_->zoomTo(0); });

    // The editor's context menu: the same actions, so its texts are ours and in the window's
    // language.
    editor_->SetContextActions(
        {undo, redo, nullptr, cut, copy, paste, nullptr, selectAll, nullptr, find, goToLine});
}

// The menu owns the action it creates, so the returned pointer is only for connecting and sharing
// it. The object name identifies the action independently of its translated caption.
QAction* EditMenu::Add(const char* name, const QString& caption, const QList<QKeySequence>& keys) {
    QAction* const action = menu_->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    return action;
}

void EditMenu::GoToLine() {
    int line = 0, index = 0;
    editor_->getCursorPosition(&line, &index);
    // The editor's top-level window is the parent, so the modal dialog belongs to the whole window
    // and not just to the editor.
    QInputDialog dialog(editor_->window());
    dialog.setObjectName(QStringLiteral("GoToLineDialog"));
    dialog.setWindowTitle(tr("转到行"));
    dialog.setLabelText(tr("行号 (1 - %1):").arg(editor_->lines()));
    dialog.setInputMode(QInputDialog::IntInput);
    // The upper bound is kept at 1 or more, so the range never ends below its start.
    dialog.setIntRange(1, std::max(editor_->lines(), 1));
    // The cursor's line counts from 0 and the dialog from 1: index 41 is offered as 42.
    dialog.setIntValue(line + 1);
    if (dialog.exec() != QDialog::Accepted) return;
    // The number is passed on as typed, without subtracting 1, and column 1 goes with it.
    editor_->GoToPlace(dialog.intValue(), 1);
}

}  // namespace kolvane
