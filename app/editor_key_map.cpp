// The editor's key map against the menu short-cuts.
#include "app/editor_key_map.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qsciscintilla.h>

#include <QAction>
#include <QMenu>

namespace kolvane {

namespace {

// The first key of each sequence, as the editor encodes keys: the key code with the modifier
// bits.
QList<int> KeysOf(const QList<QKeySequence>& shortcuts) {
    // toCombined packs the key and its modifiers into one int, so Ctrl+L and plain L are different
    // entries.
    QList<int> keys;
    for (const QKeySequence& shortcut : shortcuts) {
        // Only the first key counts, since that is where the editor would cut in: Ctrl+K, Ctrl+C
        // gives Ctrl+K. An empty sequence has no element 0 to read.
        if (!shortcut.isEmpty()) keys << shortcut[0].toCombined();
    }
    return keys;
}

}  // namespace

QList<QKeySequence> ShortcutsOf(const QList<QAction*>& actions) {
    QList<QKeySequence> shortcuts;
    for (QAction* action : actions) {
        shortcuts << action->shortcuts();
        if (action->menu() != nullptr) shortcuts << ShortcutsOf(action->menu()->actions());
    }
    return shortcuts;
}

// Changes nothing. A key bound in two places is listed twice.
QList<int> EditorKeysShadowing(QsciScintilla& editor, const QList<QKeySequence>& shortcuts) {
    const QList<int> keys = KeysOf(shortcuts);
    QList<int> shadowing;
    for (const QsciCommand* command : editor.standardCommands()->commands()) {
        // A key of 0 means that this slot is unbound.
        for (const int key : {command->key(), command->alternateKey()}) {
            if (key != 0 && keys.contains(key)) shadowing << key;
        }
    }
    return shadowing;
}

void FreeMenuShortcuts(QsciScintilla& editor, const QList<QKeySequence>& shortcuts) {
    const QList<int> keys = KeysOf(shortcuts);
    for (QsciCommand* command : editor.standardCommands()->commands()) {
        // Setting 0 removes a binding. The two slots are tested apart, so a command that loses its
        // main key can still be reached by its alternate one.
        if (command->key() != 0 && keys.contains(command->key())) command->setKey(0);
        if (command->alternateKey() != 0 && keys.contains(command->alternateKey()))
            command->setAlternateKey(0);
    }
}

}  // namespace kolvane
