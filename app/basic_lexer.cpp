// BasicLexer: styles each line from the start of the first touched line to the end of the last.
#include "app/basic_lexer.h"

#include <Qsci/qsciscintilla.h>

#include <QSet>

namespace kolvane {

namespace {

// Splits Basic source into coloured runs for a QScintilla editor. The constructor fixes a colour
// per style and a bold font for keywords; when text needs colouring, styleText receives a byte
// range, widens it to whole lines and walks them character by character. A run is classified by
// its first character, and words are then looked up in the keyword set. No run crosses a line and
// no state passes from one line to the next, so styling can begin at any line start.
const QSet<QString>& BasicKeywords() {
    static const QSet<QString> keywords = {
        "addressof", "and",      "as",   "byref",   "byval",  "case",   "catch", "delete",
        "dim",       "do",       "else", "elseif",  "end",    "endif",  "exit",  "finally",
        "for",       "function", "if",   "imports", "is",     "loop",   "mod",   "new",
        "next",      "not",      "or",   "rem",     "return", "select", "set",   "step",
        "sub",       "then",     "to",   "try",     "wend",   "while",  "with",  "xor"};
    return keywords;
}

bool IsWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

}  // namespace

BasicLexer::BasicLexer(QObject* parent) : QsciLexerCustom(parent) {
    setDefaultColor(QColor(0x00, 0x00, 0x00));
    setColor(QColor(0x00, 0x00, 0x00), kDefault);
    setColor(QColor(0x00, 0x7f, 0x00), kComment);
    setColor(QColor(0x7f, 0x00, 0x7f), kString);
    setColor(QColor(0x00, 0x7f, 0x7f), kNumber);
    setColor(QColor(0x00, 0x00, 0x7f), kKeyword);
    // Derived from the default font, so keywords stand out by weight while family and size stay
    // the same.
    QFont bold = defaultFont(kKeyword);
    bold.setBold(true);
    setFont(bold, kKeyword);
}

QString BasicLexer::description(int style) const {
    switch (style) {
        case kDefault:
            return QStringLiteral("Default");
        case kComment:
            return QStringLiteral("Comment");
        case kString:
            return QStringLiteral("String");
        case kNumber:
            return QStringLiteral("Number");
        case kKeyword:
            return QStringLiteral("Keyword");
        default:
            // An empty description tells QScintilla that the style number is not in use.
            return QString();
    }
}

void BasicLexer::styleText(int start, int end) {
    QsciScintilla* const edit = editor();
    if (edit == nullptr) return;
    int firstLine = 0;
    int lastLine = 0;
    int index = 0;
    edit->lineIndexFromPosition(start, &firstLine, &index);
    edit->lineIndexFromPosition(end, &lastLine, &index);
    // Scintilla counts styles in bytes of the UTF-8 text; each run is measured that way.
    auto styleRun = [this](const QString& run, Style style) {
        setStyling(static_cast<int>(run.toUtf8().size()), style);
    };
    // Styling is sequential: a setStyling call continues where the previous one ended. Blanks and
    // punctuation must therefore be passed on too, or the later colours would shift.
    startStyling(edit->positionFromLineIndex(firstLine, 0));
    for (int line = firstLine; line <= lastLine && line < edit->lines(); ++line) {
        const QString text = edit->text(line);
        qsizetype position = 0;
        while (position < text.size()) {
            const QChar c = text[position];
            qsizetype runEnd = position + 1;
            Style style = kDefault;
            if (c == u'\'') {
                runEnd = text.size();
                style = kComment;
            } else if (c == u'"') {
                // A doubled quote needs no special case: "a""b" becomes the two runs "a" and "b",
                // both kString. An unclosed string stops before the line feed.
                while (runEnd < text.size() && text[runEnd] != u'"' && text[runEnd] != u'\n')
                    ++runEnd;
                if (runEnd < text.size() && text[runEnd] == u'"') ++runEnd;
                style = kString;
            } else if (c.isDigit()) {
                // Letters are taken in as well, so 1.5e3 is one number, while 1e-5 gives 1e, a
                // default minus sign and 5.
                while (runEnd < text.size() &&
                       (text[runEnd].isLetterOrNumber() || text[runEnd] == u'.'))
                    ++runEnd;
                style = kNumber;
            } else if (IsWordCharacter(c)) {
                while (runEnd < text.size() && IsWordCharacter(text[runEnd])) ++runEnd;
                // The keyword set is lower case, so While and WHILE both match. The whole word is
                // read first, which keeps "remark" from counting as "rem".
                const QString word = text.mid(position, runEnd - position).toLower();
                if (word == u"rem") {
                    runEnd = text.size();
                    style = kComment;
                } else if (BasicKeywords().contains(word)) {
                    style = kKeyword;
                }
            }
            styleRun(text.mid(position, runEnd - position), style);
            position = runEnd;
        }
    }
}

}  // namespace kolvane
