// The language directive and the lexers of the script languages.
#include "app/script_language.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerpascal.h>

#include "app/basic_lexer.h"

namespace kolvane {

// The "#" must be the very first character, while blanks may stand between it and the keyword, and
// the keyword's case is ignored: "# Language Pascal" gives "pascal", but " #language pascal" gives
// "js".
QString ScriptLanguageOf(const QString& firstLine) {
    if (!firstLine.startsWith(u'#')) return QStringLiteral("js");
    qsizetype position = 1;
    while (position < firstLine.size() &&
           (firstLine[position] == u' ' || firstLine[position] == u'\t'))
        ++position;
    const QString keyword = QStringLiteral("language");
    if (firstLine.mid(position, keyword.size()).compare(keyword, Qt::CaseInsensitive) != 0)
        return QStringLiteral("js");
    position += keyword.size();
    // "#languages" is no directive: the keyword must end there.
    if (position < firstLine.size() &&
        (firstLine[position].isLetterOrNumber() || firstLine[position] == u'_'))
        return QStringLiteral("js");
    // TKolMemo passes the line with its line break, which trimming removes so that the name
    // compares equal in CreateLexerFor. Everything after the keyword is the name: "#language basic
    // x" gives "basic x", which gets no lexer.
    const QString name = firstLine.mid(position).trimmed().toLower();
    return name.isEmpty() ? QStringLiteral("js") : name;
}

QsciLexer* CreateLexerFor(const QString& language, QObject* parent) {
    if (language == u"js") return new QsciLexerJavaScript(parent);
    if (language == u"pascal") return new QsciLexerPascal(parent);
    if (language == u"c") return new QsciLexerCPP(parent);
    if (language == u"basic") return new BasicLexer(parent);
    // FollowLanguage relies on this null to set the fixed font on the editor itself.
    return nullptr;
}

QString LineCommentOf(const QString& language) {
    return language == u"basic" ? QStringLiteral("'") : QStringLiteral("//");
}

}  // namespace kolvane
