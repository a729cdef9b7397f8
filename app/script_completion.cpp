// ScriptCompletion: lists, call tips and help from the library reference.
#include "app/script_completion.h"

#include <Qsci/qsciscintilla.h>

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "runner/library_reference.h"

namespace kolvane {

namespace {

// The list opens by itself once a name has this many letters.
constexpr int kLettersBeforeList = 3;
// A tip shows at most this many declarations (a name several classes share).
constexpr int kMostTips = 6;

QString ToQString(const std::u16string& text) {
    return QString::fromStdU16String(text);
}

// Accepts ASCII only, so typing an accented letter does not open the list by itself.
bool IsNameCharacter(int character) {
    return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
           (character >= '0' && character <= '9') || character == '_';
}

// A declaration and its one line.
struct Tip {
    QString declaration;
    QString summary;
};

}  // namespace

// What the lists and tips are made of, read once from the library reference. Names are keyed
// in upper case: scripts find them without regard to case.
struct ScriptCompletion::Catalogue {
    struct ClassTips {
        // Kept in upper case so that it serves directly as a key into classes; empty for a class
        // that names no ancestor.
        QString ancestor;  // upper case
        Tip tip;
        QHash<QString, Tip> members;
        // The members' names in their registered spelling, for the list; the keys of members are
        // upper case and would not do for display.
        QStringList memberNames;
    };
    // A list for each name, so functions of the same name keep all their declarations.
    QHash<QString, QList<Tip>> functions;
    QHash<QString, ClassTips> classes;
    QHash<QString, QList<Tip>> members;  // every class's, the class named in the summary
    QStringList hostNames;               // functions and classes, as registered
    QStringList memberNames;
    // Filled by ShowCompletions the first time a language is asked for, under the name that
    // language_ returns.
    QHash<QString, QStringList> wordsByLanguage;  // host names and the language's keywords
};

// The language is passed as a function and asked for at each list, so a change of the script's
// language takes effect without telling this object.
ScriptCompletion::ScriptCompletion(QsciScintilla* editor, std::function<QString()> language)
    : QObject(editor), editor_(editor), language_(std::move(language)) {
    editor_->installEventFilter(this);
    connect(editor_, &QsciScintilla::SCN_CHARADDED, this, &ScriptCompletion::OnCharAdded);
    connect(editor_, &QsciScintilla::SCN_AUTOCSELECTIONCHANGE, this,
            [this](const char* selection, int, int) { OnListSelectionChanged(selection); });
    connect(editor_, &QsciScintilla::SCN_AUTOCCANCELLED, this, &ScriptCompletion::HideListTip);
    connect(editor_, &QsciScintilla::SCN_AUTOCCOMPLETED, this, &ScriptCompletion::HideListTip);
}

// Defined here because Catalogue is complete only in this file, and destroying catalogue_ needs
// the complete type.
ScriptCompletion::~ScriptCompletion() = default;

// Builds the catalogue on the first call and returns the same object afterwards, so references to
// it stay valid between calls.
const ScriptCompletion::Catalogue& ScriptCompletion::Lists() {
    if (catalogue_) return *catalogue_;
    catalogue_ = std::make_unique<Catalogue>();
    Catalogue& lists = *catalogue_;
    QSet<QString> hostNames;
    QSet<QString> memberNames;
    // Keeps the first spelling of a name and drops later ones that differ only in case: after
    // "Print", "PRINT" is not added.
    const auto addName = [](QSet<QString>& seen, QStringList& names, const QString& name) {
        if (!seen.contains(name.toUpper())) {
            seen.insert(name.toUpper());
            names.append(name);
        }
    };
    for (const ReferenceLibrary& library : LibraryReference()) {
        for (const ReferenceEntry& function : library.functions) {
            const QString name = ToQString(function.name);
            lists.functions[name.toUpper()].append(
                {ToQString(function.declaration), ToQString(function.summary)});
            addName(hostNames, lists.hostNames, name);
        }
        for (const ReferenceClass& entry : library.classes) {
            const QString name = ToQString(entry.name);
            // Creates the entry when it is new. The reference stays valid through the loop body
            // because nothing else is inserted into classes there.
            Catalogue::ClassTips& tips = lists.classes[name.toUpper()];
            tips.ancestor = ToQString(entry.ancestor).toUpper();
            tips.tip.declaration = QStringLiteral("class ") + name;
            if (!entry.ancestor.empty())
                tips.tip.declaration += u'(' + ToQString(entry.ancestor) + u')';
            tips.tip.summary = ToQString(entry.summary);
            addName(hostNames, lists.hostNames, name);
            for (const ReferenceEntry& member : entry.members) {
                const QString memberName = ToQString(member.name);
                const Tip tip{ToQString(member.declaration), ToQString(member.summary)};
                // One tip per name within a class, so a repeated name keeps its last declaration
                // here, while the shared members index below collects them all.
                tips.members.insert(memberName.toUpper(), tip);
                tips.memberNames.append(memberName);
                lists.members[memberName.toUpper()].append(tip);
                addName(memberNames, lists.memberNames, memberName);
            }
        }
    }
    return lists;
}

// Qt offers a key as ShortcutOverride first; accepting that makes it arrive again as an ordinary
// KeyPress, and only then is the command run. Modifiers must match exactly, so Shift+F1 passes
// through.
bool ScriptCompletion::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_ &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool help = key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier;
        const bool list = key->key() == Qt::Key_Space && key->modifiers() == Qt::ControlModifier;
        if (help || list) {
            // Claimed before any shortcut of the window can take the key.
            if (event->type() == QEvent::ShortcutOverride) {
                event->accept();
                return true;
            }
            if (help) ShowHelp();
            if (list) ShowCompletions(true);
            // The key is consumed even when nothing was found, so Ctrl+Space does not reach the
            // editor as typing.
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScriptCompletion::OnCharAdded(int character) {
    // A list closed without a word (by a click elsewhere, say) takes its tip with it.
    if (listTip_ != nullptr && listTip_->isVisible() && !editor_->isListActive()) HideListTip();
    if (character == '(') {
        ShowCallTip();
    } else if (character == ')') {
        // Any closing parenthesis ends the tip, including that of a call nested in the arguments.
        if (editor_->isCallTipActive()) editor_->SendScintilla(QsciScintilla::SCI_CALLTIPCANCEL);
    } else if (character == '.' || (IsNameCharacter(character) && !editor_->isListActive())) {
        // A dot asks for a new list even while one is open, since the names after it are different
        // ones. A letter does so only when no list is open, because Scintilla narrows an open list
        // itself.
        ShowCompletions(false);
    }
}

// Returns the word that ends at [end] and stores where it begins. With no word character before
// [end], the text is empty and *start equals [end].
QString ScriptCompletion::WordBefore(int end, int* start) const {
    *start = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION,
                                                     static_cast<unsigned long>(end), 1L));
    return editor_->text(*start, end);
}

// For "Foo.Ba" with the word starting at 4, the character at 3 is the dot and the result is "Foo".
// Only the nearest name counts: "A.B.C" gives "B". Callers treat an empty result as no qualifier.
QString ScriptCompletion::QualifierBefore(int wordStart) const {
    if (wordStart <= 0 ||
        editor_->SendScintilla(QsciScintilla::SCI_GETCHARAT, wordStart - 1) != '.') {
        return {};
    }
    int start = 0;
    return WordBefore(wordStart - 1, &start);
}

// Returns whether a list is open at the end. [always] is set for Ctrl+Space and lifts the minimum
// length; the list then opens even with no letter typed.
bool ScriptCompletion::ShowCompletions(bool always) {
    const int position = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    int start = 0;
    const QString word = WordBefore(position, &start);
    const QString qualifier = QualifierBefore(start);
    const Catalogue& lists = Lists();
    const auto boundClass = lists.classes.constFind(qualifier.toUpper());
    const bool afterClass = !qualifier.isEmpty() && boundClass != lists.classes.constEnd();
    // After a known class the list opens right at the dot. Otherwise "Fo" is too short and "Foo"
    // is enough, also after the dot of an unknown object.
    if (!always && !afterClass && word.size() < kLettersBeforeList) return false;

    QStringList candidates;
    if (afterClass) {
        // The class's members, then its ancestors'.
        for (auto binding = boundClass; binding != lists.classes.constEnd();
             binding = lists.classes.constFind(binding->ancestor)) {
            candidates += binding->memberNames;
            // The chain ends at a class without an ancestor; an ancestor missing from the
            // catalogue ends it too, through the loop's condition.
            if (binding->ancestor.isEmpty()) break;
        }
    } else if (!qualifier.isEmpty()) {
        // The name before the dot is not a known class, probably a variable whose type cannot be
        // told here, so the member names of all classes are offered.
        candidates = lists.memberNames;
    } else {
        const QString language = language_ ? language_() : QString();
        // Goes through catalogue_ because lists is const and this cache is written to; the call of
        // Lists() above has made sure that it exists.
        auto words = catalogue_->wordsByLanguage.find(language);
        if (words == catalogue_->wordsByLanguage.end()) {
            QStringList all = lists.hostNames;
            for (const std::u16string& keyword : LanguageKeywords(language.toStdU16String())) {
                all.append(ToQString(keyword));
            }
            words = catalogue_->wordsByLanguage.insert(language, all);
        }
        candidates = *words;
    }
    QStringList offered;
    QSet<QString> seen;
    for (const QString& candidate : candidates) {
        // An empty word matches every candidate. Skipping repeats matters for a class chain, where
        // a member declared again in a descendant would otherwise appear twice.
        if (candidate.startsWith(word, Qt::CaseInsensitive) &&
            !seen.contains(candidate.toUpper())) {
            seen.insert(candidate.toUpper());
            offered.append(candidate);
        }
    }
    if (offered.isEmpty()) return false;
    // Scripts find names without regard to case; Scintilla sorts the list itself.
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSETIGNORECASE, 1L);
    // Without this, Scintilla would still prefer an entry whose case matches the typed letters
    // exactly, even though case is ignored.
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSETCASEINSENSITIVEBEHAVIOUR,
                           QsciScintilla::SC_CASEINSENSITIVEBEHAVIOUR_IGNORECASE);
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSETORDER, QsciScintilla::SC_ORDER_PERFORMSORT);
    // Must be the same character that joins the names below, or Scintilla would split the list
    // wrongly.
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSETSEPARATOR, static_cast<unsigned long>(' '));
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSETMAXHEIGHT, 12L);
    // Remembered for OnListSelectionChanged, which receives only the selected name and needs the
    // qualifier to find the right class's member.
    listQualifier_ = qualifier;
    const QByteArray list = offered.join(u' ').toUtf8();
    // The length tells Scintilla how much of the word is already typed. It is counted in UTF-8
    // bytes, not characters: "Pri" gives 3, while a single "é" gives 2.
    editor_->SendScintilla(QsciScintilla::SCI_AUTOCSHOW,
                           static_cast<unsigned long>(word.toUtf8().size()), list.constData());
    if (!editor_->isListActive()) return false;
    char selected[256] = {};
    if (editor_->SendScintilla(QsciScintilla::SCI_AUTOCGETCURRENTTEXT, 0UL, selected) > 0) {
        // Shows the tip of the entry selected on opening, without waiting for the user to move
        // through the list.
        OnListSelectionChanged(selected);
    }
    return true;
}

void ScriptCompletion::OnListSelectionChanged(const char* selection) {
    const QStringList tips = TipsFor(QString::fromUtf8(selection), listQualifier_, false);
    // Language keywords are in the list but usually have no tip, so the previous entry's tip must
    // go.
    if (tips.isEmpty()) {
        HideListTip();
        return;
    }
    // Created on first use and then reused. The editor is its parent and deletes it, while the
    // ToolTip flag makes it a window of its own, placed in screen coordinates.
    if (listTip_ == nullptr) {
        listTip_ = new QLabel(editor_, Qt::ToolTip);
        listTip_->setForegroundRole(QPalette::ToolTipText);
        listTip_->setBackgroundRole(QPalette::ToolTipBase);
        listTip_->setAutoFillBackground(true);
        listTip_->setMargin(3);
        listTip_->setFrameStyle(QFrame::Box | QFrame::Plain);
    }
    listTip_->setText(tips.join(u'\n'));
    // The size must be settled before PlaceListTip, which uses the tip's height when it places it
    // above the line.
    listTip_->adjustSize();
    PlaceListTip();
    listTip_->show();
    shownTip_ = listTip_->text();
    // The list may still be moved or sized when this runs: the tip follows it once it has.
    QTimer::singleShot(0, this, [this] {
        if (listTip_->isVisible()) PlaceListTip();
    });
}

void ScriptCompletion::PlaceListTip() {
    // Beside the list when it can be found, above the cursor's line otherwise.
    QPoint at;
    // The editor component shows its list in a QListWidget below the editor. Empty ones are passed
    // over, since a closed list can remain visible as an empty box.
    const QList<QListWidget*> lists = editor_->findChildren<QListWidget*>();
    const auto shown = std::find_if(lists.begin(), lists.end(), [](const QListWidget* list) {
        return list->isVisible() && list->count() > 0;
    });
    if (shown != lists.end()) {
        at = (*shown)->mapToGlobal(QPoint((*shown)->width() + 2, 0));
    } else {
        const int position =
            static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
        // Both coordinates are relative to the viewport. With y at 40 and a tip 20 high, the tip's
        // top goes to 18, which leaves two pixels above the line.
        const int x = static_cast<int>(
            editor_->SendScintilla(QsciScintilla::SCI_POINTXFROMPOSITION, 0UL, position));
        const int y = static_cast<int>(
            editor_->SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL, position));
        // Above the line: the list opens below it.
        at = editor_->viewport()->mapToGlobal(QPoint(x, y - listTip_->height() - 2));
    }
    listTip_->move(at);
}

void ScriptCompletion::HideListTip() {
    if (listTip_ != nullptr) listTip_->hide();
    // A list that closes because nothing in it fits what is typed stays on the screen as an
    // empty box (the editor component empties it but does not hide it): once it has been
    // emptied, it is hidden here.
    QTimer::singleShot(0, this, [this] {
        for (QListWidget* list : editor_->findChildren<QListWidget*>()) {
            if (list->isVisible() && list->count() == 0) list->hide();
        }
    });
}

// For "Foo (" with the cursor at 5, the parenthesis is at 4; stepping over it and the blank leaves
// position 3, and the word before that is "Foo". The tip is then anchored at the name's start, 0.
bool ScriptCompletion::ShowCallTip() {
    int position = static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    if (position <= 0 ||
        editor_->SendScintilla(QsciScintilla::SCI_GETCHARAT, position - 1) != '(') {
        return false;
    }
    --position;
    while (position > 0 &&
           editor_->SendScintilla(QsciScintilla::SCI_GETCHARAT, position - 1) == ' ')
        --position;
    int start = 0;
    const QString name = WordBefore(position, &start);
    // A parenthesis that only groups an expression, as in "x := (", has no name before it and
    // shows nothing.
    if (name.isEmpty()) return false;
    const QStringList tips = TipsFor(name, QualifierBefore(start), false);
    if (tips.isEmpty()) return false;
    ShowTip(start, tips.join(u'\n'));
    return true;
}

// Looks in both directions from the cursor, so help works with the cursor inside a name or at
// either end of it. Unlike the call tip, it asks for the summaries too.
bool ScriptCompletion::ShowHelp() {
    const auto position =
        static_cast<unsigned long>(editor_->SendScintilla(QsciScintilla::SCI_GETCURRENTPOS));
    const int start = static_cast<int>(
        editor_->SendScintilla(QsciScintilla::SCI_WORDSTARTPOSITION, position, 1L));
    const int end =
        static_cast<int>(editor_->SendScintilla(QsciScintilla::SCI_WORDENDPOSITION, position, 1L));
    // Equal positions mean that the cursor touches no word.
    if (start == end) return false;
    const QStringList tips = TipsFor(editor_->text(start, end), QualifierBefore(start), true);
    if (tips.isEmpty()) return false;
    ShowTip(start, tips.join(u'\n'));
    return true;
}

// Takes the list's tip away first, so that two tips are not shown together. [position] is where
// Scintilla anchors the new one.
void ScriptCompletion::ShowTip(int position, const QString& text) {
    HideListTip();
    shownTip_ = text;
    const QByteArray bytes = text.toUtf8();
    editor_->SendScintilla(QsciScintilla::SCI_CALLTIPSHOW, static_cast<unsigned long>(position),
                           bytes.constData());
}

// Searches the named class and its ancestors, or the functions and classes when there is no
// qualifier, and falls back to the members of all classes when that finds nothing.
QStringList ScriptCompletion::TipsFor(const QString& name, const QString& qualifier,
                                      bool withSummary) {
    const Catalogue& lists = Lists();
    const QString key = name.toUpper();
    QList<Tip> found;
    bool fromClasses = false;
    if (const auto binding = lists.classes.constFind(qualifier.toUpper());
        !qualifier.isEmpty() && binding != lists.classes.constEnd()) {
        // A member of the class named before the dot, or of one of its ancestors.
        for (auto level = binding; level != lists.classes.constEnd();
             level = lists.classes.constFind(level->ancestor)) {
            if (const auto member = level->members.constFind(key);
                member != level->members.constEnd()) {
                found.append(*member);
                // The nearest class wins: a member declared again in a descendant hides the
                // ancestor's.
                break;
            }
            if (level->ancestor.isEmpty()) break;
        }
    } else if (qualifier.isEmpty()) {
        found = lists.functions.value(key);
        if (const auto binding = lists.classes.constFind(key);
            binding != lists.classes.constEnd()) {
            // A function and a class may share the name, in which case both tips are shown,
            // functions first.
            found.append(binding->tip);
        }
    }
    if (found.isEmpty()) {
        // After an object (or with nothing else of the name): the members of that name.
        found = lists.members.value(key);
        // These tips may come from several classes, and the summary is what names the class, so it
        // is added even when the caller did not ask for summaries.
        fromClasses = true;
    }
    QStringList tips;
    for (const Tip& tip : found) {
        // With eight classes declaring the name, the first six in catalogue order are shown and
        // the other two left out.
        if (tips.size() == kMostTips) break;
        QString text = tip.declaration;
        if (withSummary || fromClasses) {
            if (!tip.summary.isEmpty()) text += u'\n' + tip.summary;
        }
        tips.append(text);
    }
    return tips;
}

}  // namespace kolvane
