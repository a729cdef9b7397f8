// FindBar: the bar's controls and its searches in the editor.
#include "app/find_bar.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "app/text_search.h"
#include "util/error.h"

namespace kolvane {

namespace {

// Searches and replaces in the editor from a bar whose controls are made on first use. Each search
// takes a fresh copy of the editor's text as UTF-8 and passes the offsets it finds back as
// Scintilla positions, which count bytes, so the editor's document must be UTF-8 too. Find looks
// onward from the selection and selects the match; ReplaceOne relies on that selection and then
// calls Find again. Scope limits the searches to the stored range while "in selection" is checked,
// and both replace methods move the end of that range as the text grows or shrinks.
QComboBox* NewHistoryBox(const char* name, QWidget* parent) {
    QComboBox* const box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    // RememberSearch alone decides what enters the list and in which order; Enter must not add
    // items by itself.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxCount(FindBar::kHistoryLength);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    box->setMinimumContentsLength(12);
    return box;
}

QCheckBox* NewOption(const char* name, const QString& caption, QWidget* parent) {
    QCheckBox* const box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// For messages without arguments that answer with a byte position. Characters can take several
// bytes: after "查找" at the start of the text the position is 6, not 2.
std::size_t Position(QsciScintilla& editor, unsigned int message) {
    return static_cast<std::size_t>(editor.SendScintilla(message));
}

}  // namespace

// The control pointers may not be used until Build has run.
FindBar::FindBar(QsciScintilla* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName(QStringLiteral("FindBar"));
    hide();
}

// Methods that open the bar, search or replace call this first. Options, Scope, Report and
// RememberSearch don't, and rely on their callers having done so. The history methods test built_
// instead, so reading or setting the history doesn't create the controls.
void FindBar::Build() {
    if (built_) return;
    built_ = true;
    QGridLayout* const layout = new QGridLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setHorizontalSpacing(6);
    layout->setVerticalSpacing(2);

    QLabel* const findLabel = new QLabel(tr("查找(&D):"), this);
    findText_ = NewHistoryBox("FindText", this);
    findLabel->setBuddy(findText_);
    auto addButton = [&](const char* name, const QString& caption) {
        QPushButton* const button = new QPushButton(caption, this);
        button->setObjectName(QString::fromLatin1(name));
        // In a dialog an auto-default button would react to Enter, which the text fields handle
        // themselves.
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* const next = addButton("FindNextButton", tr("下一个(&X)"));
    QPushButton* const previous = addButton("FindPreviousButton", tr("上一个(&V)"));
    QToolButton* const close = new QToolButton(this);
    close->setObjectName(QStringLiteral("FindBarClose"));
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("关闭查找栏 (Esc)"));
    close->setAutoRaise(true);

    matchCase_ = NewOption("MatchCase", tr("区分大小写(&M)"), this);
    wholeWord_ = NewOption("WholeWord", tr("全字匹配(&W)"), this);
    regularExpression_ = NewOption("RegularExpression", tr("正则表达式(&E)"), this);
    inSelection_ = NewOption("InSelection", tr("仅选定范围(&L)"), this);
    wrapAround_ = NewOption("WrapAround", tr("循环查找(&U)"), this);
    wrapAround_->setChecked(true);
    QHBoxLayout* const options = new QHBoxLayout();
    for (QCheckBox* box : {matchCase_, wholeWord_, regularExpression_, inSelection_, wrapAround_})
        options->addWidget(box);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("FindStatus"));
    options->addWidget(status_, 1);

    replaceRow_ = new QWidget(this);
    QHBoxLayout* const replaceLayout = new QHBoxLayout(replaceRow_);
    replaceLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* const replaceLabel = new QLabel(tr("替换为(&P):"), replaceRow_);
    replaceText_ = NewHistoryBox("ReplaceText", replaceRow_);
    replaceLabel->setBuddy(replaceText_);
    QPushButton* const replace = addButton("ReplaceButton", tr("替换(&R)"));
    QPushButton* const replaceAll = addButton("ReplaceAllButton", tr("全部替换(&A)"));
    // The buttons were made as children of the bar. They must belong to replaceRow_ so that hiding
    // the row hides them too.
    replace->setParent(replaceRow_);
    replaceAll->setParent(replaceRow_);
    replaceLayout->addWidget(replaceLabel);
    replaceLayout->addWidget(replaceText_, 1);
    replaceLayout->addWidget(replace);
    replaceLayout->addWidget(replaceAll);

    layout->addWidget(findLabel, 0, 0);
    layout->addWidget(findText_, 0, 1);
    layout->addWidget(next, 0, 2);
    layout->addWidget(previous, 0, 3);
    layout->addWidget(close, 0, 4);
    layout->addLayout(options, 1, 0, 1, 5);
    layout->addWidget(replaceRow_, 2, 0, 1, 5);
    layout->setColumnStretch(1, 1);

    connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
    connect(previous, &QPushButton::clicked, this, [this] { FindPrevious(); });
    connect(replace, &QPushButton::clicked, this, [this] { ReplaceOne(); });
    connect(replaceAll, &QPushButton::clicked, this, [this] { ReplaceAll(); });
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        editor_->setFocus();
    });
    connect(findText_->lineEdit(), &QLineEdit::returnPressed, this, [this] { FindNext(); });
    connect(replaceText_->lineEdit(), &QLineEdit::returnPressed, this, [this] { ReplaceOne(); });
    // Checking "in selection" takes the editor's selection as the range from then on.
    connect(inSelection_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) return;
        // The range is stored because every match found replaces the editor's selection. It stays
        // in force until the box is checked anew.
        scopeBegin_ = Position(*editor_, QsciScintilla::SCI_GETSELECTIONSTART);
        scopeEnd_ = Position(*editor_, QsciScintilla::SCI_GETSELECTIONEND);
    });
    findText_->addItems(pendingHistory_.mid(0, kHistoryLength));
    // Filling an empty combo box selects its first item, which would put the latest search into
    // the field.
    findText_->setEditText(QString());
    pendingHistory_.clear();
}

void FindBar::ShowFind() {
    Open(false);
}

void FindBar::ShowReplace() {
    Open(true);
}

// A selection within one line becomes the search text, and one over several lines becomes the
// range to search. With no selection the text of the last search stays.
void FindBar::Open(bool withReplace) {
    Build();
    replaceRow_->setVisible(withReplace);
    if (editor_->hasSelectedText()) {
        int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
        editor_->getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
        if (lineFrom == lineTo) {
            findText_->setEditText(editor_->selectedText());
        } else {
            // A selection over lines is what the user wants searched, not searched for.
            inSelection_->setChecked(false);
            // The toggled signal comes only on a change. If the box was already checked, checking
            // it alone would keep the old range, so it is unchecked first.
            inSelection_->setChecked(true);
        }
    }
    status_->clear();
    show();
    findText_->setFocus();
    findText_->lineEdit()->selectAll();
}

SearchOptions FindBar::Options() const {
    SearchOptions options;
    options.matchCase = matchCase_->isChecked();
    options.wholeWord = wholeWord_->isChecked();
    options.regularExpression = regularExpression_->isChecked();
    return options;
}

// The range may reach past the end if text was deleted since it was stored: 40 to 90 in a text now
// 60 bytes long gives 40 to 60.
std::pair<std::size_t, std::size_t> FindBar::Scope() const {
    const std::size_t length = static_cast<std::size_t>(editor_->length());
    if (!inSelection_->isChecked()) return {0, length};
    return {std::min(scopeBegin_, length), std::min(scopeEnd_, length)};
}

void FindBar::Report(const QString& text, bool problem) {
    status_->setText(text);
    status_->setStyleSheet(problem ? QStringLiteral("color: #c00000;") : QString());
}

// Keeps the latest search first and each text once: searching "c" with the history a, b, c gives
// c, a, b. Repeating the first entry changes nothing and doesn't call onHistoryChange_.
void FindBar::RememberSearch() {
    const QString text = findText_->currentText();
    if (text.isEmpty()) return;
    const int existing = findText_->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (existing == 0) return;
    // Removing the current item can change the field's text, so the text was read before, and
    // selecting item 0 below puts it back.
    if (existing > 0) findText_->removeItem(existing);
    findText_->insertItem(0, text);
    findText_->setCurrentIndex(0);
    if (onHistoryChange_) onHistoryChange_();
}

// Returns true when a match was selected. With an empty search text, no match or an Error the
// editor's selection stays as it was.
bool FindBar::Find(bool forward) {
    Build();
    const QString what = findText_->currentText();
    if (what.isEmpty()) return false;
    RememberSearch();
    try {
        TextSearch search(what.toStdString(), Options());
        search.SetSubject(editor_->text().toStdString());
        const auto [begin, end] = Scope();
        const std::size_t selectionStart = Position(*editor_, QsciScintilla::SCI_GETSELECTIONSTART);
        const std::size_t selectionEnd = Position(*editor_, QsciScintilla::SCI_GETSELECTIONEND);
        std::optional<TextMatch> match;
        bool wrapped = false;
        if (forward) {
            // Starting at the selection's end steps past the match selected by the last search.
            // With a range of 100 to 200, a cursor at 20 starts at 100; one at 250 starts at 200,
            // and only wrapping finds the matches before it.
            match = search.FindForward(std::clamp(selectionEnd, begin, end), end);
            if (!match && wrapAround_->isChecked()) {
                // The second pass covers the whole range, so a sole match that is already selected
                // is found again and reported as wrapped.
                match = search.FindForward(begin, end);
                wrapped = match.has_value();
            }
        } else {
            // Backward searches run from the first argument down to the second. They start at the
            // selection's start, since the cursor itself sits at the end of a match found before.
            match = search.FindBackward(std::clamp(selectionStart, begin, end), begin);
            if (!match && wrapAround_->isChecked()) {
                match = search.FindBackward(end, begin);
                wrapped = match.has_value();
            }
        }
        if (!match) {
            Report(tr("找不到“%1”").arg(what), true);
            return false;
        }
        // Sets the anchor at the match's start and the cursor at its end, in both directions, and
        // scrolls it into view.
        editor_->SendScintilla(QsciScintilla::SCI_SETSEL, static_cast<unsigned long>(match->offset),
                               static_cast<long>(match->End()));
        Report(wrapped ? tr("已从另一端继续查找") : QString(), false);
        return true;
    } catch (const Error& error) {
        Report(QString::fromStdString(error.Message()), true);
        return false;
    }
}

bool FindBar::FindNext() {
    return Find(true);
}

bool FindBar::FindPrevious() {
    return Find(false);
}

// If the selection isn't a match, this only finds the next one, so a first press selects and a
// second replaces. The result is that of FindNext: false after replacing the last match, although
// the text was changed.
bool FindBar::ReplaceOne() {
    Build();
    const QString what = findText_->currentText();
    if (what.isEmpty()) return false;
    try {
        // The selection is replaced only when it is exactly a match.
        if (editor_->hasSelectedText()) {
            TextSearch search(what.toStdString(), Options());
            search.SetSubject(editor_->text().toStdString());
            const std::size_t start = Position(*editor_, QsciScintilla::SCI_GETSELECTIONSTART);
            const std::size_t end = Position(*editor_, QsciScintilla::SCI_GETSELECTIONEND);
            const std::optional<TextMatch> match = search.FindForward(start, end);
            // The match must fill the selection: with "foobar" selected, a plain search for "foo"
            // ends three bytes early and nothing is replaced.
            if (match && match->offset == start && match->End() == end) {
                const std::string text =
                    search.ReplacementFor(*match, replaceText_->currentText().toStdString());
                editor_->SendScintilla(QsciScintilla::SCI_TARGETFROMSELECTION);
                editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET,
                                       static_cast<unsigned long>(text.size()), text.c_str());
                // The cursor goes behind the new text so that FindNext doesn't match inside it, as
                // when "a" is replaced by "aa".
                editor_->SendScintilla(QsciScintilla::SCI_SETSEL,
                                       static_cast<unsigned long>(start + text.size()),
                                       static_cast<long>(start + text.size()));
                if (inSelection_->isChecked() && scopeEnd_ >= end) {
                    // Keeps the range's end on the same text: with an end of 50, replacing 3 bytes
                    // by 5 gives 52. Subtracting first can't fall below zero, since the end of the
                    // range is not before the match's end.
                    scopeEnd_ = scopeEnd_ - (end - start) + text.size();
                }
            }
        }
    } catch (const Error& error) {
        Report(QString::fromStdString(error.Message()), true);
        return false;
    }
    return FindNext();
}

// All replacements are worked out before the first edit, so an Error leaves the text untouched.
// Returns how many were made.
int FindBar::ReplaceAll() {
    Build();
    const QString what = findText_->currentText();
    if (what.isEmpty()) return 0;
    RememberSearch();
    std::vector<TextReplacement> replacements;
    try {
        TextSearch search(what.toStdString(), Options());
        search.SetSubject(editor_->text().toStdString());
        const auto [begin, end] = Scope();
        replacements = search.ReplaceAllIn(begin, end, replaceText_->currentText().toStdString());
    } catch (const Error& error) {
        Report(QString::fromStdString(error.Message()), true);
        return 0;
    }
    // From the last to the first, so the offsets found stay right; one undo step for all.
    long growth = 0;
    editor_->beginUndoAction();
    for (auto it = replacements.rbegin(); it != replacements.rend(); ++it) {
        editor_->SendScintilla(QsciScintilla::SCI_SETTARGETSTART,
                               static_cast<unsigned long>(it->offset));
        editor_->SendScintilla(QsciScintilla::SCI_SETTARGETEND,
                               static_cast<unsigned long>(it->offset + it->length));
        editor_->SendScintilla(QsciScintilla::SCI_REPLACETARGET,
                               static_cast<unsigned long>(it->text.size()), it->text.c_str());
        // Signed, because shorter replacements make the text shrink.
        growth += static_cast<long>(it->text.size()) - static_cast<long>(it->length);
    }
    editor_->endUndoAction();
    if (inSelection_->isChecked()) {
        // Every replacement lies within the range, so only its end moves, by the whole sum: three
        // 4-byte matches replaced by 2 bytes each turn an end of 100 into 94.
        scopeEnd_ = static_cast<std::size_t>(static_cast<long>(scopeEnd_) + growth);
    }
    // No replacement at all is shown in the problem colour.
    Report(tr("已替换 %1 处").arg(replacements.size()), replacements.empty());
    return static_cast<int>(replacements.size());
}

// Before the controls exist, the history waits in pendingHistory_; Build moves it into the combo
// box, which holds it from then on.
QStringList FindBar::FindHistory() const {
    if (!built_) return pendingHistory_;
    QStringList history;
    for (int i = 0; i < findText_->count(); ++i) history << findText_->itemText(i);
    return history;
}

// Entries beyond kHistoryLength are dropped from the end. onHistoryChange_ isn't called, as only a
// search by the user reports a change.
void FindBar::SetFindHistory(const QStringList& history) {
    if (!built_) {
        pendingHistory_ = history.mid(0, kHistoryLength);
        return;
    }
    findText_->clear();
    findText_->addItems(history.mid(0, kHistoryLength));
    findText_->setEditText(QString());
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Does the same as the close button. Hiding keeps the text, options and range for the next
    // opening.
    if (event->key() == Qt::Key_Escape) {
        hide();
        editor_->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace kolvane
