// EditMenu: the Edit menu and the editor's context menu, one action per command.
//
// Undo, redo, cut, copy, paste, select all; find, replace, find next and previous (the find
// bar); go to line; comment out lines; and the text size (zoom in, zoom out, normal size),
// which Ctrl+wheel changes too. The actions work on the script editor; a text field that has
// the focus (the find bar, the log pane) keeps its own copy and paste keys.
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QMenuBar;

namespace kolvane {

class FindBar;
class TKolMemo;

class EditMenu : public QObject {
    Q_OBJECT

  public:
    // Adds the menu "编辑(&E)" to [menuBar] and gives [editor] its context menu.
    EditMenu(TKolMemo* editor, FindBar* findBar, QMenuBar* menuBar);

    // Asks for a line number and puts the cursor at the start of that line.
    void GoToLine();

    QMenu* Menu() const { return menu_; }

  private:
    QAction* Add(const char* name, const QString& caption, const QList<QKeySequence>& keys);

    TKolMemo* editor_;
    FindBar* findBar_;
    QMenu* menu_;
};

}  // namespace kolvane
