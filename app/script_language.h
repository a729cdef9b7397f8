// Which language a script is written in, for the editor's colouring, and the lexer that colours
// it: the "#language NAME" directive on the first line chooses, Js otherwise.
#pragma once

#include <QString>
#include <memory>

class QsciLexer;
class QObject;

namespace kolvane {

// The language named by [firstLine]'s directive, in lower case ("js", "pascal", "c", "basic",
// or whatever name follows the directive); "js" when the line holds no directive.
QString ScriptLanguageOf(const QString& firstLine);

// A new lexer for [language] (as ScriptLanguageOf names it), owned by [parent]; nullptr when
// the editor has no lexer for it and shows the text plain.
QsciLexer* CreateLexerFor(const QString& language, QObject* parent);

// What starts a comment that runs to the end of the line in [language]: "'" in Basic, "//"
// in Js, Pascal and C (and in a language the editor does not know).
QString LineCommentOf(const QString& language);

}  // namespace kolvane
