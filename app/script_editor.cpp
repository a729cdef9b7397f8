// TKolMemo: file name, reading and saving, language colouring and the error mark.
#include "app/script_editor.h"

#include <Qsci/qscilexer.h>

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QMenu>
#include <filesystem>

#include "app/script_completion.h"
#include "app/script_language.h"
#include "util/charset.h"

namespace kolvane {

namespace {

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The lines of [text] joined by LF, the editor's own line break.
QString EditorTextOf(std::u16string_view text) {
    std::u16string joined;
    joined.reserve(text.size());
    bool first = true;
    for (const std::u16string& line : SplitTextLines(text)) {
        if (!first) joined += u'\n';
        joined += line;
        first = false;
    }
    return ToQString(joined);
}

}  // namespace

TKolMemo::TKolMemo(QWidget* parent) : QsciScintilla(parent) {
    setUtf8(true);
    setEolMode(EolUnix);
    // Tab goes into the text as a tab character (the editor keeps the focus).
    setIndentationsUseTabs(true);
    setTabIndents(false);
    // Line numbers in the gutter, wide enough for five digits.
    setMarginType(0, NumberMargin);
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("000000"));
    setMarginWidth(1, 0);
    // A vertical scroll bar only: long lines are wrapped at word boundaries.
    setWrapMode(WrapWord);
    SendScintilla(SCI_SETHSCROLLBAR, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAutoIndent(true);
    setBraceMatching(SloppyBraceMatch);
    errorMarker_ = markerDefine(Background);
    setMarkerBackgroundColor(QColor(0xff, 0xc0, 0xc0), errorMarker_);
    FollowLanguage();
    connect(this, &QsciScintilla::textChanged, this, [this] { FollowLanguage(); });
    // Completion, call tips and F1 help for the library, in the script's language.
    new ScriptCompletion(this, [this] { return language_; });
}

void TKolMemo::SetFileName(std::u16string fileName) {
    fileName_ = std::move(fileName);
    if (onFileNameChange_) onFileNameChange_(*this);
}

void TKolMemo::ReadFromFile(const std::u16string& path) {
    std::error_code error;
    const std::filesystem::path file(TextToUtf8(path));
    if (!std::filesystem::is_regular_file(file, error)) return;
    SetFileName(path);
    const kolvane::ScriptText script = ReadScriptFile(file.string());
    SetScriptText(script.text);
    encoding_ = script.encoding;
}

void TKolMemo::SaveToFile(const std::u16string& path) {
    encoding_ = SaveScriptFile(TextToUtf8(path), kolvane::ScriptText{RunText(), encoding_});
    setModified(false);
}

void TKolMemo::ClearScript() {
    SetScriptText(u"");
    encoding_ = ScriptEncoding::kAnsi;
}

std::u16string TKolMemo::ScriptText() const {
    return text().toStdU16String();
}

std::u16string TKolMemo::RunText() const {
    return JoinLinesCrLf(ScriptText());
}

void TKolMemo::SetScriptText(const std::u16string& text) {
    ClearErrorMark();
    setText(EditorTextOf(text));
    setModified(false);
    setCursorPosition(0, 0);
}

void TKolMemo::MarkError(int line, int column) {
    ClearErrorMark();
    const int lineIndex = std::max(line, 1) - 1;
    if (lineIndex >= lines()) return;
    markerAdd(lineIndex, errorMarker_);
    GoToPlace(line, column);
}

void TKolMemo::GoToPlace(int line, int column) {
    const int lineIndex = std::clamp(line, 1, std::max(lines(), 1)) - 1;
    // The column counts UTF-16 code units, the editor's index counts characters: a surrogate
    // pair before the place is one character.
    const QString lineText = text(lineIndex);
    int index = 0;
    for (int unit = 0; unit < column - 1 && unit < lineText.size(); ++unit) {
        if (lineText[unit].isHighSurrogate()) ++unit;
        ++index;
    }
    setCursorPosition(lineIndex, index);
    ensureLineVisible(lineIndex);
    setFocus();
}

void TKolMemo::ToggleLineComment() {
    const QString comment = LineCommentOf(language_);
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    const bool selected = hasSelectedText();
    if (selected) {
        getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        // A selection that ends at the start of a line does not take that line in.
        if (lineTo > lineFrom && indexTo == 0) --lineTo;
    } else {
        getCursorPosition(&lineFrom, &indexFrom);
        lineTo = lineFrom;
    }
    auto firstNonBlank = [](const QString& line) {
        qsizetype i = 0;
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t')) ++i;
        return i;
    };
    auto isBlank = [&](const QString& line) {
        const qsizetype i = firstNonBlank(line);
        return i == line.size() || line[i] == u'\n' || line[i] == u'\r';
    };
    bool allCommented = true;
    for (int line = lineFrom; line <= lineTo; ++line) {
        const QString lineText = text(line);
        if (isBlank(lineText)) continue;
        if (!lineText.mid(firstNonBlank(lineText)).startsWith(comment)) allCommented = false;
    }
    beginUndoAction();
    for (int line = lineFrom; line <= lineTo; ++line) {
        const QString lineText = text(line);
        if (isBlank(lineText)) continue;
        // The indentation before the comment is blanks and tabs, one character each.
        const int at = static_cast<int>(firstNonBlank(lineText));
        if (allCommented) {
            int length = static_cast<int>(comment.size());
            if (lineText.mid(at + length, 1) == u" ") ++length;
            setSelection(line, at, line, at + length);
            removeSelectedText();
        } else {
            insertAt(comment + u' ', line, at);
        }
    }
    endUndoAction();
    // The lines stay selected whole, so the command can be given again to undo it.
    if (selected) setSelection(lineFrom, 0, lineTo + 1, 0);
}

int TKolMemo::ZoomLevel() const {
    return static_cast<int>(const_cast<TKolMemo*>(this)->SendScintilla(SCI_GETZOOM));
}

void TKolMemo::contextMenuEvent(QContextMenuEvent* event) {
    if (contextActions_.isEmpty()) {
        QsciScintilla::contextMenuEvent(event);
        return;
    }
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("EditorContextMenu"));
    for (QAction* action : contextActions_) {
        if (action == nullptr) {
            menu.addSeparator();
        } else {
            menu.addAction(action);
        }
    }
    menu.exec(event->globalPos());
}

void TKolMemo::ClearErrorMark() {
    markerDeleteAll(errorMarker_);
}

int TKolMemo::MarkedErrorLine() const {
    const int line = const_cast<TKolMemo*>(this)->markerFindNext(0, 1 << errorMarker_);
    return line < 0 ? 0 : line + 1;
}

void TKolMemo::FollowLanguage() {
    const QString language = ScriptLanguageOf(lines() > 0 ? text(0) : QString());
    if (language == language_ && !language_.isEmpty()) return;
    language_ = language;
    QsciLexer* const old = lexer();
    QsciLexer* const chosen = CreateLexerFor(language_, this);
    if (chosen != nullptr) {
        chosen->setDefaultFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        chosen->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    setLexer(chosen);
    if (chosen == nullptr) setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    delete old;
    // The lexer resets the margins' font; the line numbers keep their width.
    setMarginWidth(0, QStringLiteral("000000"));
}

}  // namespace kolvane
