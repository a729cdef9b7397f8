// ScriptCompletion: the editor's help with the library — completion of names, call tips and the
// help of the name under the cursor — from the library reference (the registration tables), so
// what the editor offers is exactly what a run can call.
//
// Names offered: every host function and class, and the keywords of the script's language (the
// grammar's own list: "var" for Js, "begin" for Pascal, "dim" for Basic ...). After "Name." the
// members of the class Name (its ancestors' too) are offered instead, or, when Name is not a
// class (an object such as _Get), the members of every class that match what is typed. The tip
// is the declaration as registered, in every language: the host declares its functions in one
// form, and a tip that rewrote it per language would be a second text to keep right.
//
// Nothing is read before the first use: the lists are built when a list, a tip or the help is
// first asked for, so opening the window costs nothing more.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QLabel;
class QsciScintilla;

namespace kolvane {

class ScriptCompletion : public QObject {
    Q_OBJECT

  public:
    // Serves [editor], which becomes the parent. [language] names the script's language ("js",
    // "pascal", ...) whenever a list is made. The list opens by itself after three letters of a
    // name and after "Class."; Ctrl+Space opens it at once; "(" after a function's name shows
    // its declaration; F1 shows the declaration and summary of the name under the cursor.
    ScriptCompletion(QsciScintilla* editor, std::function<QString()> language);
    ~ScriptCompletion() override;

    // Opens the list for the name before the cursor; with [always] also for fewer letters and
    // for none. Whether a list opened.
    bool ShowCompletions(bool always);
    // Shows the declaration of the function or member whose "(" is just before the cursor.
    bool ShowCallTip();
    // Shows the declaration and summary of the name at the cursor.
    bool ShowHelp();

    // The text of the tip or help shown last (also while it is shown).
    const QString& ShownTip() const { return shownTip_; }
    // The tip beside an open list: the declaration of the selected name (hidden when none).
    const QLabel* ListTip() const { return listTip_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Catalogue;

    const Catalogue& Lists();
    void OnCharAdded(int character);
    void OnListSelectionChanged(const char* selection);
    void ShowTip(int position, const QString& text);
    void HideListTip();
    // Puts the list's tip beside the open list, or above the cursor's line.
    void PlaceListTip();
    // The word that ends at [end] and where it starts.
    QString WordBefore(int end, int* start) const;
    // The word before the "." that precedes [wordStart]; empty when no dot precedes it.
    QString QualifierBefore(int wordStart) const;
    // The tips for [name] written after [qualifier] ("" for none): function, class or member.
    QStringList TipsFor(const QString& name, const QString& qualifier, bool withSummary);

    QsciScintilla* editor_;
    std::function<QString()> language_;
    std::unique_ptr<Catalogue> catalogue_;
    QString shownTip_;
    QString listQualifier_;
    QLabel* listTip_ = nullptr;
};

}  // namespace kolvane
