// FindBar: the find and replace bar under the editor.
//
// A text to find (with its history), a replacement, and the choices match case, whole word,
// regular expression (the scripts' own syntax), in selection and wrap around. Find next and
// previous select the match; replace replaces the selected match and finds the next; replace
// all is one undo step. The bar stays hidden until Find or Replace opens it; Escape closes it
// and gives the editor the focus back.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstddef>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QsciScintilla;

namespace kolvane {

struct SearchOptions;

class FindBar : public QWidget {
    Q_OBJECT

  public:
    FindBar(QsciScintilla* editor, QWidget* parent = nullptr);

    // Opens the bar for finding, or with the replacement row, taking the editor's selection
    // (a part of one line) as the text to find; a selection over several lines becomes the
    // range that "in selection" searches.
    void ShowFind();
    void ShowReplace();

    // Selects the next / previous match from the cursor; false when there is none (the bar
    // says so). An invalid regular expression is reported in the bar.
    bool FindNext();
    bool FindPrevious();
    // Replaces the selected text when it is a match, then finds the next one.
    bool ReplaceOne();
    // Replaces every match (in the range, with "in selection") as one undo step; the number of
    // replacements.
    int ReplaceAll();

    // The texts searched for, newest first (at most kHistoryLength).
    QStringList FindHistory() const;
    void SetFindHistory(const QStringList& history);
    // Called whenever the history changes.
    void SetOnHistoryChange(std::function<void()> handler) {
        onHistoryChange_ = std::move(handler);
    }

    static constexpr int kHistoryLength = 20;

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Makes the bar's controls: at its first use, so that a window nobody searches in does
    // not pay for them at start-up.
    void Build();
    SearchOptions Options() const;
    // The range searched: the remembered selection with "in selection", else the whole text.
    std::pair<std::size_t, std::size_t> Scope() const;
    bool Find(bool forward);
    void RememberSearch();
    void Report(const QString& text, bool problem);
    void Open(bool withReplace);

    QsciScintilla* editor_;
    bool built_ = false;
    QStringList pendingHistory_;  // the history given before the controls were made
    QComboBox* findText_ = nullptr;
    QComboBox* replaceText_ = nullptr;
    QWidget* replaceRow_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* regularExpression_ = nullptr;
    QCheckBox* inSelection_ = nullptr;
    QCheckBox* wrapAround_ = nullptr;
    QLabel* status_ = nullptr;
    std::size_t scopeBegin_ = 0;
    std::size_t scopeEnd_ = 0;
    std::function<void()> onHistoryChange_;
};

}  // namespace kolvane
