// Keeps the editor's own key bindings from hiding the window's menu short-cuts.
//
// The editor binds many control keys to commands of its own (Ctrl+L cuts the line, Ctrl+T swaps
// lines, Ctrl+D duplicates one, Ctrl+U lowers the case ...). A key the focused editor binds is
// taken by the editor before Qt looks for a short-cut, so a menu command with the same key
// would never run while the editor has the focus. The window frees every such key once its
// menus are built: the menu's command wins wherever the focus is.
#pragma once

#include <QKeySequence>
#include <QList>

class QAction;
class QsciScintilla;

namespace kolvane {

// The short-cuts of [actions] and of the actions of their sub-menus.
QList<QKeySequence> ShortcutsOf(const QList<QAction*>& actions);

// The editor's key bindings (first and alternate key of each command) that one of [shortcuts]
// uses too, as key combinations.
QList<int> EditorKeysShadowing(QsciScintilla& editor, const QList<QKeySequence>& shortcuts);

// Removes from [editor]'s key map every binding that one of [shortcuts] uses too.
void FreeMenuShortcuts(QsciScintilla& editor, const QList<QKeySequence>& shortcuts);

}  // namespace kolvane
