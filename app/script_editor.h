// TKolMemo: the script editor of the main window.
//
// A source editor with line numbers, colouring for the script's language (Js, or the language
// its "#language" directive names), and Tab inserting a tab. It remembers the file it shows and
// the encoding that file was read in, so saving changes nothing but the text; every assignment
// of the file name is announced, so the window can follow it with its caption and working
// directory. A runtime or compile error's place is shown by putting the cursor there and
// marking the line. Typing keeps the indentation of the line above, a brace's partner is
// highlighted, and lines can be commented out in the language's own comment syntax.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <QList>
#include <functional>
#include <string>

#include "util/script_file.h"

class QAction;
class QContextMenuEvent;

namespace kolvane {

class TKolMemo : public QsciScintilla {
    Q_OBJECT

  public:
    explicit TKolMemo(QWidget* parent = nullptr);

    // The file the editor shows; empty for a new script.
    const std::u16string& FileName() const { return fileName_; }
    // Stores [fileName], then calls the change handler, on every assignment (also one that
    // repeats the old name). An error the handler raises comes out of here.
    void SetFileName(std::u16string fileName);
    void SetOnFileNameChange(std::function<void(TKolMemo&)> handler) {
        onFileNameChange_ = std::move(handler);
    }

    // Loads the script file [path]: nothing when no such file exists; otherwise the file name
    // is set first (its handler runs), then the text replaces the editor's, decoded by its
    // byte-order mark (or as UTF-8 or ANSI). An error while reading leaves the text as it was.
    void ReadFromFile(const std::u16string& path);
    // Writes the text to [path] in the encoding the file was read in (ANSI for a new script,
    // UTF-8 with a mark when ANSI would lose characters), through a temporary file renamed over
    // the target; the editor is unmodified afterwards.
    void SaveToFile(const std::u16string& path);
    // Empties the editor for a new script, which will be saved in the ANSI code page.
    void ClearScript();

    // The whole text; the text a run gets: its lines each followed by CR LF.
    std::u16string ScriptText() const;
    std::u16string RunText() const;
    // Replaces the whole text (not a modification of a file: the editor counts as unmodified).
    void SetScriptText(const std::u16string& text);
    // The encoding the next save writes.
    ScriptEncoding Encoding() const { return encoding_; }

    // The language the colouring follows ("js", "pascal", "c", "basic", ...).
    const QString& Language() const { return language_; }

    // Puts the cursor on [line] and [column] (both from 1, the column in UTF-16 code units) and
    // marks the line as the error's; ClearErrorMark removes the mark.
    void MarkError(int line, int column);
    void ClearErrorMark();
    // The line marked as an error's (from 1), or 0.
    int MarkedErrorLine() const;
    // Puts the cursor on [line] and [column] (as MarkError counts them), shows the line and
    // takes the focus; a line past the end goes to the last line.
    void GoToPlace(int line, int column);

    // Comments out the selected lines (or the cursor's line) with the language's line comment,
    // or, when every non-blank one of them is commented out already, removes the comments; one
    // undo step.
    void ToggleLineComment();

    // The magnification of the text in points added to the font's size (Ctrl+wheel, zoom in
    // and out).
    int ZoomLevel() const;

    // The commands of the editor's context menu (the window's edit commands).
    void SetContextActions(QList<QAction*> actions) { contextActions_ = std::move(actions); }

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    // Chooses the lexer when the first line's language directive changes.
    void FollowLanguage();

    std::u16string fileName_;
    std::function<void(TKolMemo&)> onFileNameChange_;
    ScriptEncoding encoding_ = ScriptEncoding::kAnsi;
    QString language_;
    int errorMarker_ = -1;
    QList<QAction*> contextActions_;
};

}  // namespace kolvane
