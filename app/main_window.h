// TScriptMainFrm: the program's main window.
//
// The script editor above a bar of two check boxes and four buttons, a log pane below that
// opens when a line is written, and the File menu. The window starts and stops the runner
// (Run, F9, autostart), takes its log lines, boxes and end notification, and answers the global
// functions' questions. The runner reaches the window only through the blocking hand-off, whose
// calls the window's event loop serves; closing while a run is active stops the run and waits
// for its end before anything the run uses goes away.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/window_global_host.h"
#include "hostlib/global/global_functions.h"
#include "runner/blocking_hand_off.h"
#include "runner/kolvane_runner.h"
#include "runner/user_interface.h"

class QAction;
class QCheckBox;
class QPushButton;
class QSplitter;

namespace kolvane {

class EditMenu;
class FindBar;
class LogPane;
class RecentFiles;
class RunStatusBar;
class TKolMemo;
class WindowMarker;
class WindowSettings;
struct ScriptErrorPlace;

class TScriptMainFrm : public QMainWindow, public UserInterface {
    Q_OBJECT

  public:
    // Creates the window and runs its start-up: [firstArgument] is the command line's first
    // argument (empty when there is none), [programPath] the program's own full path.
    TScriptMainFrm(const QString& firstArgument, const QString& programPath,
                   QWidget* parent = nullptr);
    // Stops a run still active and waits for it, before the window's parts go.
    ~TScriptMainFrm() override;

    // The commands of the buttons, menu items and keys.
    void RunScriptClick();
    void LoadScript();
    void SaveScriptClick();
    void mnuSaveAsClick();
    void mnuNewScriptClick();
    void KolRegMnuClick(QObject* sender);
    void CloseScriptClick();
    void mnu_clearlogClick();

    // Appends one log line (time stamp, blank, [msg]); opens the pane when IsDeBug is checked;
    // the line that makes more than 10000 empties the pane.
    void LG(std::u16string_view msg);
    // Shows or hides the log pane with its splitter.
    void ToggleDebugWindow(bool show);
    // The include folders: the script's folder (empty without a file name), the program's.
    void OnIncludePath(std::vector<std::u16string>& folders);

    // Opens [path] in the editor (asking first to save a changed script); false when no such
    // file exists or the user cancelled. The recent files and dropped files open through it.
    bool OpenFile(const QString& path);
    // Puts the editor's cursor at [place]; a place in an included unit opens that unit's file,
    // found along the include folders, first.
    void GoToScriptPlace(const ScriptErrorPlace& place);
    // Writes what the window remembers (geometry, log pane, text size, recent files, find
    // history) to the settings file; closing does it too.
    void WriteSettings();

    TKolMemo* ScriptEdit() const { return scriptEdit_; }
    FindBar* Finder() const { return findBar_; }
    EditMenu* EditCommands() const { return editMenu_; }
    RecentFiles* Recent() const { return recentFiles_; }
    LogPane* LogMemo() const { return logMemo_; }
    // Whether a runner is active (Run would stop it).
    bool RunActive() const { return currentRunner_ != nullptr; }
    // Whether no runner exists at all, ended ones included (the window could close now).
    bool RunnersGone() const { return !currentRunner_ && !endedRunner_; }
    const QString& LastScriptDir() const { return lastScriptDir_; }

    // --- UserInterface, on the UI thread (the runner's calls arrive through the hand-off) ---
    void Log(std::u16string_view message) override;
    int MessageBox(std::u16string_view text, int kindCode, int buttonsCode) override;
    std::optional<std::u16string> InputBox(const InputRequest& request) override;
    void RunEnded() override;
    std::u16string EditorFileName() override;
    void RequestClose() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildWindow();
    void FormCreate(const QString& firstArgument);
    // The runner's end notification: run-time line, Run caption, the error's place.
    void RunOver();
    // Joins the runner whose end was announced; closes the window when that was waited for.
    void FinishEndedRunner();
    void IsDeBugClick();
    void OnScriptFileNameChange();
    // The caption: the file's name (or "Kolvane Beta"), "*" before it while it has changes.
    void UpdateCaption();
    // Restores what the settings file holds and places the window on the screen.
    void ReadSettings();
    // Saves to the editor's file, or asks for a name first; false when the user cancelled.
    bool SaveTo(bool saveAs);
    // Asks whether to save a changed script; false when the user cancelled the command.
    bool MaybeSave();
    // Runs a command; an error it raises is shown in an error box.
    template <typename Command>
    void Guarded(Command command);
    std::vector<std::u16string> ShowOpenDialog(const std::u16string& startDir,
                                               const std::u16string& filter, bool multi);

    QString programPath_;
    TKolMemo* scriptEdit_ = nullptr;
    QCheckBox* isDeBug_ = nullptr;
    QCheckBox* isInfo_ = nullptr;
    QPushButton* runScript_ = nullptr;
    QSplitter* splitter_ = nullptr;
    LogPane* logMemo_ = nullptr;
    FindBar* findBar_ = nullptr;
    EditMenu* editMenu_ = nullptr;
    RecentFiles* recentFiles_ = nullptr;
    std::unique_ptr<WindowSettings> settings_;
    std::unique_ptr<WindowMarker> marker_;
    QString captionName_;
    int logPaneHeight_ = 150;
    QAction* kolRegMnu_ = nullptr;
    QAction* kolUnRegmnu_ = nullptr;
    bool logPaneSized_ = false;
    RunStatusBar* runStatus_ = nullptr;  // the run's elapsed time and transfer progress

    BlockingHandOff handOff_;
    HandOffUserInterface runnerSide_{*this, handOff_};
    WindowGlobalHost globalHost_;
    GlobalFunctions globalFunctions_{globalHost_};

    std::unique_ptr<TKolvane> currentRunner_;
    std::unique_ptr<TKolvane> endedRunner_;  // announced its end; joined by FinishEndedRunner
    std::uint32_t runStartTick_ = 0;
    QString lastScriptDir_;
    bool closeWhenRunEnds_ = false;
    bool closeConfirmed_ = false;
};

}  // namespace kolvane
