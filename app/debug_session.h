// TDebugSession: the window's debugger — a client of the engine's debugger (engine/debugger.h).
//
// It adds the Debug menu (调试) with every debugging key, a breakpoint margin on the editor
// (a click or F8 toggles the line's breakpoint), the paused line's mark, value tips when the
// mouse rests on a name, and three dockable panes: variables (locals of the chosen frame and the
// globals, expandable), watches and the call stack. The run thread tells it of a pause; the
// panes are filled on the UI thread, which asks the paused run thread for every value.
//
// A run is debugged when it was started with F5 (Start / Continue) or when a breakpoint is set
// as it starts; a run started with F9 and no breakpoint runs without the debugger.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "engine/debugger.h"

class QAction;
class QDockWidget;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kolvane {

class TKolMemo;
class TKolvane;

class TDebugSession final : public QObject, public DebugListener {
    Q_OBJECT

  public:
    // Adds the menu, the panes and the margin to [window] and [editor]; [startRun] starts a run
    // as the Run button does.
    TDebugSession(QMainWindow& window, TKolMemo& editor, std::function<void()> startRun);
    ~TDebugSession() override;

    // Called as a run is made: puts it under the debugger when it is to be debugged.
    void PrepareRun(TKolvane& runner);
    // Called when the run has ended: clears the mark and the panes.
    void RunEnded();

    // The commands (the menu's actions call these).
    void StartOrContinue();
    void StepOver();
    void StepInto();
    void StepOut();
    void Pause();
    void RunToCursor();
    void ToggleBreakpoint(int line);
    // Whether the editor's [line] (from 1) holds a breakpoint.
    bool HasBreakpoint(int line) const;
    bool Paused() const { return paused_; }
    // The line (from 1) the editor marks as the paused one; 0 when none.
    int MarkedLine() const;
    // Adds a watch expression.
    void AddWatch(const QString& expression);
    TfsDebugger& Debugger() { return debugger_; }

    // DebugListener, on the run thread.
    void Paused(DebugStopReason reason, const DebugPosition& where) override;

  signals:
    // The panes show the pause (emitted on the UI thread).
    void PanesUpdated();

  private:
    void BuildMenu(QMenuBar& menuBar);
    // Builds the variables, watches and call-stack panes the first time they are needed.
    void EnsurePanes();
    // On the UI thread: marks the line and fills the panes.
    void ShowPause(DebugPosition where);
    void FillVariables();
    void FillWatches();
    void AddChildren(QTreeWidgetItem* parent, const std::vector<DebugValue>& values);
    void Expand(QTreeWidgetItem* item);
    void ShowHoverValue(int position, int x, int y);
    void Resumed() override;

    QMainWindow& window_;
    TKolMemo& editor_;
    std::function<void()> startRun_;
    TfsDebugger debugger_;
    bool debugNextRun_ = false;
    bool attached_ = false;
    bool running_ = false;
    bool paused_ = false;
    int frame_ = 0;  // the frame the variables and watches are shown for
    int breakpointMarker_ = -1;
    int currentLineMarker_ = -1;
    int currentLineBackground_ = -1;
    QTreeWidget* variables_ = nullptr;
    QTreeWidget* watches_ = nullptr;
    QLineEdit* watchInput_ = nullptr;
    QListWidget* callStack_ = nullptr;
    std::vector<QDockWidget*> panes_;
};

}  // namespace kolvane
