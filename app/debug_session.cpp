// TDebugSession: the Debug menu, the breakpoint margin, the paused line and the debugger panes.
#include "app/debug_session.h"

#include <QAction>
#include <algorithm>
#include <QDockWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/script_editor.h"
#include "runner/kolvane_runner.h"

namespace kolvane {

namespace {

// The editor's margins: 0 holds the line numbers, 1 the breakpoints and the paused line.
constexpr int kSymbolMargin = 1;
// Where a tree item keeps the debugger's reference of an expandable value.
constexpr int kReferenceRole = Qt::UserRole + 1;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

// The window becomes the QObject parent and so owns the session. Construction registers with the
// debugger, sets up the margin and its markers, connects clicks and mouse rests, and adds the
// menu. From then on the debugger reports pauses through Paused, which hands over to ShowPause on
// the window's thread, and the panes are filled from there.
TDebugSession::TDebugSession(QMainWindow& window, TKolMemo& editor, std::function<void()> startRun)
    : QObject(&window), window_(window), editor_(editor), startRun_(std::move(startRun)) {
    setObjectName(QStringLiteral("DebugSession"));
    debugger_.SetListener(this);
    editor_.setMarginType(kSymbolMargin, QsciScintilla::SymbolMargin);
    editor_.setMarginWidth(kSymbolMargin, 16);
    // Without sensitivity the margin would not emit marginClicked, and clicks could not toggle
    // breakpoints.
    editor_.setMarginSensitivity(kSymbolMargin, true);
    breakpointMarker_ = editor_.markerDefine(QsciScintilla::Circle);
    editor_.setMarkerBackgroundColor(QColor(0xd0, 0x30, 0x30), breakpointMarker_);
    currentLineMarker_ = editor_.markerDefine(QsciScintilla::RightArrow);
    editor_.setMarkerBackgroundColor(QColor(0xf0, 0xc0, 0x20), currentLineMarker_);
    currentLineBackground_ = editor_.markerDefine(QsciScintilla::Background);
    editor_.setMarkerBackgroundColor(QColor(0xff, 0xf3, 0xb0), currentLineBackground_);
    // The mask has one bit per marker number: markers 0 and 1 would give 1 | 2 = 3. The background
    // marker is left out on purpose, since Scintilla tints the text line only for a marker that no
    // margin shows.
    editor_.setMarginMarkerMask(kSymbolMargin,
                                (1 << breakpointMarker_) | (1 << currentLineMarker_));
    connect(&editor_, &QsciScintilla::marginClicked, this,
            [this](int margin, int line, Qt::KeyboardModifiers) {
                if (margin == kSymbolMargin) ToggleBreakpoint(line + 1);
            });
    // A value tip when the mouse rests on a name while the run is paused.
    editor_.SendScintilla(QsciScintillaBase::SCI_SETMOUSEDWELLTIME, 500);
    connect(&editor_, &QsciScintillaBase::SCN_DWELLSTART, this,
            [this](int position, int x, int y) { ShowHoverValue(position, x, y); });
    BuildMenu(*window.menuBar());
    // The panes are built when first needed (a watch, a pause): most runs are not debugged,
    // and building them is a large part of the window's start-up.
}

// Unregisters first, so that the debugger, a member destroyed after this body, no longer calls a
// listener that is going away.
TDebugSession::~TDebugSession() { debugger_.SetListener(nullptr); }

void TDebugSession::BuildMenu(QMenuBar& menuBar) {
    QMenu* const menu = menuBar.addMenu(tr("调试(&D)"));
    menu->setObjectName(QStringLiteral("DebugMnu"));
    auto add = [&](const char* name, const QString& caption, const QKeySequence& key,
                   void (TDebugSession::*command)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // The keys work wherever the focus is in the window, the editor included.
        action->setShortcutContext(Qt::WindowShortcut);
        window_.addAction(action);
        connect(action, &QAction::triggered, this, command);
        return action;
    };
    add("DebugContinueMnu", tr("开始调试 / 继续(&C)"), QKeySequence(Qt::Key_F5),
        &TDebugSession::StartOrContinue);
    add("DebugStepOverMnu", tr("单步跳过(&O)"), QKeySequence(Qt::Key_F10), &TDebugSession::StepOver);
    add("DebugStepIntoMnu", tr("单步进入(&I)"), QKeySequence(Qt::Key_F11), &TDebugSession::StepInto);
    add("DebugStepOutMnu", tr("单步跳出(&U)"), QKeySequence(Qt::SHIFT | Qt::Key_F11),
        &TDebugSession::StepOut);
    add("DebugRunToCursorMnu", tr("运行到光标处(&R)"), QKeySequence(Qt::CTRL | Qt::Key_F10),
        &TDebugSession::RunToCursor);
    add("DebugPauseMnu", tr("暂停(&P)"), QKeySequence(Qt::CTRL | Qt::Key_F5), &TDebugSession::Pause);
    menu->addSeparator();
    QAction* toggle = menu->addAction(tr("切换断点(&B)"));
    toggle->setObjectName(QStringLiteral("DebugToggleBreakpointMnu"));
    toggle->setShortcut(QKeySequence(Qt::Key_F8));
    toggle->setShortcutContext(Qt::WindowShortcut);
    window_.addAction(toggle);
    // Not built with the add helper, which takes only commands without arguments; this one has to
    // read the cursor's line first.
    connect(toggle, &QAction::triggered, this, [this] {
        int line = 0;
        int index = 0;
        editor_.getCursorPosition(&line, &index);
        ToggleBreakpoint(line + 1);
    });
}

// Builds the three panes together, so a non-empty panes_ also means that variables_, watches_,
// watchInput_ and callStack_ are set. Code that can run before the first pause or watch must check
// panes_ or call this before using them.
void TDebugSession::EnsurePanes() {
    if (!panes_.empty()) return;
    QMainWindow& window = window_;
    auto dock = [&](const char* name, const QString& title, QWidget* content) {
        auto* pane = new QDockWidget(title, &window);
        pane->setObjectName(QString::fromLatin1(name));
        // The dock takes ownership of its content and the window owns the dock, so the raw
        // pointers kept in this class are never deleted by it.
        pane->setWidget(content);
        window.addDockWidget(Qt::RightDockWidgetArea, pane);
        // The panes open at the first pause.
        pane->hide();
        panes_.push_back(pane);
        return pane;
    };
    variables_ = new QTreeWidget;
    variables_->setObjectName(QStringLiteral("DebugVariables"));
    variables_->setColumnCount(3);
    variables_->setHeaderLabels({tr("名称"), tr("值"), tr("类型")});
    // Nested values are fetched when their item is opened, not when the tree is filled, which
    // keeps a large structure from being read whole at a pause.
    connect(variables_, &QTreeWidget::itemExpanded, this, &TDebugSession::Expand);
    dock("DebugVariablesPane", tr("变量"), variables_);

    auto* watchBox = new QWidget;
    auto* watchLayout = new QVBoxLayout(watchBox);
    watchLayout->setContentsMargins(0, 0, 0, 0);
    watches_ = new QTreeWidget;
    watches_->setObjectName(QStringLiteral("DebugWatches"));
    watches_->setColumnCount(2);
    watches_->setHeaderLabels({tr("表达式"), tr("值")});
    connect(watches_, &QTreeWidget::itemExpanded, this, &TDebugSession::Expand);
    watchInput_ = new QLineEdit;
    watchInput_->setObjectName(QStringLiteral("DebugWatchInput"));
    watchInput_->setPlaceholderText(tr("添加监视表达式"));
    connect(watchInput_, &QLineEdit::returnPressed, this, [this] {
        AddWatch(watchInput_->text());
        watchInput_->clear();
    });
    watchLayout->addWidget(watches_);
    watchLayout->addWidget(watchInput_);
    dock("DebugWatchesPane", tr("监视"), watchBox);

    callStack_ = new QListWidget;
    callStack_->setObjectName(QStringLiteral("DebugCallStack"));
    connect(callStack_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Clearing the list reports row -1, and choosing the frame already shown needs no new
        // queries; both end here.
        if (row < 0 || !paused_ || row == frame_) return;
        // List rows and the debugger's frame numbers are the same index, because ShowPause adds
        // one row per frame in call-stack order.
        frame_ = row;
        FillVariables();
        FillWatches();
    });
    dock("DebugCallStackPane", tr("调用栈"), callStack_);
}

// --- Runs ------------------------------------------------------------------------------------------

void TDebugSession::PrepareRun(TKolvane& runner) {
    // One breakpoint is enough to attach the debugger, even when the run was not started by
    // StartOrContinue.
    attached_ = debugNextRun_ || !debugger_.Breakpoints().empty();
    // The request counts for one run only. If it stayed set, a later ordinary run without
    // breakpoints would be debugged too.
    debugNextRun_ = false;
    running_ = true;
    if (attached_) runner.SetDebugger(&debugger_);
}

void TDebugSession::RunEnded() {
    attached_ = false;
    running_ = false;
    // Uses the same queued path as a real resume, so the marks are removed after any ShowPause
    // that was queued earlier.
    Resumed();
    // Must come before FillWatches, which blanks the values when paused_ is false and otherwise
    // would query the debugger for a run that has ended.
    paused_ = false;
    // A run that never paused, with no watch added, has built no panes, and the pointers below are
    // still null.
    if (panes_.empty()) return;
    variables_->clear();
    callStack_->clear();
    // The watch expressions stay for the next run; only their values and children are emptied.
    FillWatches();
}

void TDebugSession::StartOrContinue() {
    if (paused_) {
        debugger_.Continue();
        return;
    }
    if (running_) return;  // F5 neither stops a run nor starts a second one
    // Set before startRun_, because PrepareRun reads the flag while the run is being made.
    debugNextRun_ = true;
    startRun_();
}

void TDebugSession::StepOver() { debugger_.StepOver(); }
void TDebugSession::StepInto() { debugger_.StepInto(); }
void TDebugSession::StepOut() { debugger_.StepOut(); }
void TDebugSession::Pause() { debugger_.Pause(); }

void TDebugSession::RunToCursor() {
    int line = 0;
    int index = 0;
    editor_.getCursorPosition(&line, &index);
    debugger_.RunToLine(u"", line + 1);
}

void TDebugSession::ToggleBreakpoint(int line) {
    // Lines count from 1 here; a smaller value would give a negative marker line.
    if (line < 1) return;
    // The editor's marker decides the direction, and both branches change the debugger and the
    // marker together so that the two agree.
    if (HasBreakpoint(line)) {
        debugger_.ClearBreakpoint(u"", line);
        editor_.markerDelete(line - 1, breakpointMarker_);
    } else {
        debugger_.SetBreakpoint(DebugBreakpoint{u"", line, u"", 0});
        editor_.markerAdd(line - 1, breakpointMarker_);
    }
}

bool TDebugSession::HasBreakpoint(int line) const {
    // markersAtLine returns a bit mask of marker numbers. With breakpoint marker 0 and paused-line
    // marker 1, a line holding both gives 3, and testing bit 0 still finds the breakpoint.
    return (editor_.markersAtLine(line - 1) & (1 << breakpointMarker_)) != 0;
}

int TDebugSession::MarkedLine() const {
    return editor_.markerFindNext(0, 1 << currentLineMarker_) + 1;
}

// --- Pauses ----------------------------------------------------------------------------------------

void TDebugSession::Paused(DebugStopReason, const DebugPosition& where) {
    // The run thread: the window shows the pause on its own thread.
    QMetaObject::invokeMethod(this, [this, where] { ShowPause(where); }, Qt::QueuedConnection);
}

// As a listener call this can arrive on the run thread, while RunEnded calls it directly. Queuing
// leaves the editor to the thread that owns this object in both cases.
void TDebugSession::Resumed() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            editor_.markerDeleteAll(currentLineMarker_);
            editor_.markerDeleteAll(currentLineBackground_);
        },
        Qt::QueuedConnection);
}

void TDebugSession::ShowPause(DebugPosition where) {
    if (!debugger_.IsPaused()) return;  // gone on meanwhile
    // Set before anything is filled, since FillWatches and Expand ask the debugger for values only
    // while paused_ is true.
    paused_ = true;
    frame_ = 0;
    // Comes before the loop and the fills below: at the first pause no pane exists yet.
    EnsurePanes();
    for (QDockWidget* pane : panes_) pane->show();
    // A step can lead from one pause to the next, so the old marks are removed before the new line
    // is marked.
    editor_.markerDeleteAll(currentLineMarker_);
    editor_.markerDeleteAll(currentLineBackground_);
    // Lines of an included unit are not in the editor; the call stack names them.
    if (where.unit.empty() && where.line > 0) {
        editor_.markerAdd(where.line - 1, currentLineMarker_);
        editor_.markerAdd(where.line - 1, currentLineBackground_);
        // Line and column are converted to indexes from 0. A column of 0 would become -1, so it is
        // held at 0.
        editor_.setCursorPosition(where.line - 1, std::max(where.column - 1, 0));
        editor_.ensureLineVisible(where.line - 1);
    }
    // Signals are blocked while the list is rebuilt; otherwise the row changes could fill the
    // panes from a half-built stack.
    callStack_->blockSignals(true);
    callStack_->clear();
    for (const DebugFrame& frame : debugger_.CallStack()) {
        QString text = frame.function.empty() ? tr("(主程序)") : ToQ(frame.function);
        text += QStringLiteral("  ");
        // A frame in a named unit reads like "Load  tools:12:5", and one without a unit name like
        // "Load  12:5".
        if (!frame.position.unit.empty()) text += ToQ(frame.position.unit) + u':';
        text += QString::number(frame.position.line) + u':' + QString::number(frame.position.column);
        callStack_->addItem(text);
    }
    callStack_->setCurrentRow(0);
    callStack_->blockSignals(false);
    FillVariables();
    FillWatches();
    emit PanesUpdated();
}

void TDebugSession::FillVariables() {
    // Deletes the old items together with the references they hold, so a new pause or frame starts
    // from fresh ones.
    variables_->clear();
    auto* locals = new QTreeWidgetItem(variables_, {tr("局部变量")});
    // Locals depend on the chosen frame; the globals below are the same for any frame.
    AddChildren(locals, debugger_.Locals(frame_));
    auto* globals = new QTreeWidgetItem(variables_, {tr("全局变量")});
    AddChildren(globals, debugger_.Globals());
    locals->setExpanded(true);
    globals->setExpanded(true);
    variables_->resizeColumnToContents(0);
}

// Adds one level only. A value with a non-zero reference gets an expand arrow but no children;
// Expand uses the stored reference to fetch them later.
void TDebugSession::AddChildren(QTreeWidgetItem* parent, const std::vector<DebugValue>& values) {
    for (const DebugValue& value : values) {
        auto* item = new QTreeWidgetItem(parent, {ToQ(value.name), ToQ(value.value), ToQ(value.type)});
        if (value.reference != 0) {
            item->setData(0, kReferenceRole, value.reference);
            // Qt normally draws the arrow only for items with children, and these have none until
            // they are opened.
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
}

void TDebugSession::Expand(QTreeWidgetItem* item) {
    const int reference = item->data(0, kReferenceRole).toInt();
    // Unset data reads as 0, so the two group headings and plain values stop here. Existing
    // children mean the item was already filled, and reopening it must not add them twice.
    if (reference == 0 || item->childCount() > 0 || !paused_) return;
    AddChildren(item, debugger_.Children(reference));
}

void TDebugSession::AddWatch(const QString& expression) {
    if (expression.trimmed().isEmpty()) return;
    EnsurePanes();
    // The new item belongs to the tree. Its first column keeps the trimmed expression, which
    // FillWatches reads back as its only source.
    new QTreeWidgetItem(watches_, {expression.trimmed(), QString()});
    FillWatches();
}

// Evaluates the whole list again after a pause, a change of frame or a new watch. An expression
// that calls a function therefore calls it each time.
void TDebugSession::FillWatches() {
    for (int i = 0; i < watches_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = watches_->topLevelItem(i);
        // takeChildren only detaches the items and hands them to the caller, so they are deleted
        // here. They came from an earlier evaluation and would keep Expand from fetching new ones.
        qDeleteAll(item->takeChildren());
        item->setData(0, kReferenceRole, 0);
        if (!paused_) {
            item->setText(1, QString());
            continue;
        }
        const DebugEvaluation result =
            debugger_.Evaluate(frame_, item->text(0).toStdU16String());
        // A failed evaluation shows its error text in the value column, so one bad expression does
        // not hold up the others.
        item->setText(1, result.ok ? ToQ(result.value.value) : ToQ(result.error));
        if (result.ok && result.value.reference != 0) {
            item->setData(0, kReferenceRole, result.value.reference);
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        }
    }
}

void TDebugSession::ShowHoverValue(int position, int x, int y) {
    if (!paused_ || position < 0) return;
    // Scintilla works in byte positions, so the word's ends are found there first and then
    // converted to line and character indexes for the QString.
    const long start =
        editor_.SendScintilla(QsciScintillaBase::SCI_WORDSTARTPOSITION, position, true);
    const long end = editor_.SendScintilla(QsciScintillaBase::SCI_WORDENDPOSITION, position, true);
    // Both searches return the same position when the mouse rests on a blank or another character
    // outside a word.
    if (end <= start) return;
    int line = 0;
    int index = 0;
    int endLine = 0;
    int endIndex = 0;
    editor_.lineIndexFromPosition(static_cast<int>(start), &line, &index);
    editor_.lineIndexFromPosition(static_cast<int>(end), &endLine, &endIndex);
    const QString name = editor_.text(line).mid(index, endIndex - index);
    if (name.isEmpty() || endLine != line) return;
    // Only a variable's value is shown: evaluating a function's name would call it.
    std::vector<DebugValue> visible = debugger_.Locals(frame_);
    const std::vector<DebugValue> globals = debugger_.Globals();
    visible.insert(visible.end(), globals.begin(), globals.end());
    // The names are compared without regard to case, so resting on COUNT finds a variable reported
    // as Count.
    const bool isVariable = std::any_of(visible.begin(), visible.end(), [&](const DebugValue& v) {
        return ToQ(v.name).compare(name, Qt::CaseInsensitive) == 0;
    });
    if (!isVariable) return;
    const DebugEvaluation result = debugger_.Evaluate(frame_, name.toStdU16String());
    if (!result.ok) return;
    // The mouse position is relative to the editor's viewport, while the tool tip needs screen
    // coordinates.
    QToolTip::showText(editor_.viewport()->mapToGlobal(QPoint(x, y)),
                       name + QStringLiteral(" = ") + ToQ(result.value.value), &editor_);
}

}  // namespace kolvane
