// TScriptMainFrm: layout, start-up, runs, the log pane, file commands and closing.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <filesystem>

#include "app/about_box.h"
#include "app/debug_session.h"
#include "app/dialog_boxes.h"
#include "app/edit_menu.h"
#include "app/editor_key_map.h"
#include "app/error_location.h"
#include "app/file_drop.h"
#include "app/file_type_registration.h"
#include "app/find_bar.h"
#include "app/log_pane.h"
#include "app/recent_files.h"
#include "app/run_status_bar.h"
#include "app/script_editor.h"
#include "app/window_icon.h"
#include "app/window_placement.h"
#include "app/window_settings.h"
#include "engine/script.h"
#include "runner/run_log.h"
#include "util/charset.h"
#include "util/choose_open_files.h"
#include "util/error.h"
#include "util/text_helpers.h"

namespace kolvane {

namespace {

const QString kBetaCaption = QStringLiteral("Kolvane Beta");
const QString kRunCaptionFirst = QStringLiteral("运行(F9)");
const QString kRunCaptionAfter = QStringLiteral("运行(&R)");
const QString kStopCaption = QStringLiteral("停止");
// Once the pane holds more lines than this, LG empties it completely instead of dropping the
// oldest lines.
constexpr int kMaximumLogLines = 10000;
// The client area the window is designed for; placement shrinks it to fit a small screen.
constexpr QSize kDesignClientSize(546, 529);

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The folder part of [path], its trailing "/" included; empty for a bare name.
std::u16string FolderPartOf(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

std::u16string NameWithoutFolder(const std::u16string& path) {
    const std::size_t slash = path.rfind(u'/');
    return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

// Makes [folder] the working directory; a failure raises EInOutError with the system's reason.
void ChangeWorkingDirectory(const std::u16string& folder) {
    // The overload with an error code does not throw for a failed change, so that the failure can
    // be raised as the program's own error with the folder's name in it.
    std::error_code error;
    std::filesystem::current_path(std::filesystem::path(TextToUtf8(folder)), error);
    if (error) {
        Raise("EInOutError", "Cannot change the working directory to \"" + TextToUtf8(folder) +
                                 "\". " + error.message());
    }
}

// A filter of descriptions and patterns separated by "|" as Qt's name filters: "Text (*.txt)".
QStringList NameFiltersOf(const std::u16string& filter) {
    // Takes the parts in pairs: "Scripts|*.kvn;*.txt|All|*" becomes "Scripts (*.kvn *.txt)" and
    // "All (*)". Qt separates patterns with spaces, hence the replaced semicolons.
    const QStringList parts = ToQString(filter).split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        filters << parts[i] + QStringLiteral(" (") + patterns + u')';
    }
    // An odd last part has no pattern of its own and is passed on as a filter as it stands. An
    // empty one, as after a closing "|", is dropped.
    if (parts.size() % 2 == 1 && !parts.back().isEmpty()) filters << parts.back();
    return filters;
}

}  // namespace

TScriptMainFrm::TScriptMainFrm(const QString& firstArgument, const QString& programPath,
                               QWidget* parent)
    : QMainWindow(parent),
      programPath_(programPath),
      globalHost_(
          handOff_, [this] { return EditorFileName(); },
          [this] {
              if (currentRunner_) currentRunner_->Stop();
              RequestClose();
          }) {
    // The runner's calls are served by this window's event loop: each queued call posts a
    // queued invocation that runs what is pending.
    handOff_.SetServingThread(std::this_thread::get_id());
    handOff_.SetNotifier([this] {
        QMetaObject::invokeMethod(
            this, [this] { handOff_.RunPending(); }, Qt::QueuedConnection);
    });
    // The lambda fills a local variable by reference, so it relies on Call returning only after
    // the dialog has been answered. The destructor takes the chooser away again, because it
    // captures this window.
    SetOpenFilesChooser(
        [this](const std::u16string& startDir, const std::u16string& filter, bool multi) {
            std::vector<std::u16string> chosen;
            handOff_.Call([&] { chosen = ShowOpenDialog(startDir, filter, multi); });
            return chosen;
        });
    // The order matters: ReadSettings needs the widgets that BuildWindow makes, and FormCreate
    // comes last because it may already start a run, which uses all of them.
    BuildWindow();
    ReadSettings();
    // Installed on the application, not on the window, so that eventFilter sees F9 whichever
    // control has the focus, dialogs included.
    qApp->installEventFilter(this);
    FormCreate(firstArgument);
}

// Takes down what refers to this window before its members go: first the filter and the chooser,
// then the hand-off, then the runners. The hand-off must close before the joins; a runner waiting
// for this thread while this thread waits in WaitFor would never end.
TScriptMainFrm::~TScriptMainFrm() {
    qApp->removeEventFilter(this);
    SetOpenFilesChooser(nullptr);
    // From here on, a runner's call into the window fails at once instead of waiting.
    handOff_.Close();
    if (currentRunner_) {
        // Stop only asks the run to end; WaitFor is what makes sure that its thread no longer uses
        // the window.
        currentRunner_->Stop();
        currentRunner_->WaitFor();
    }
    if (endedRunner_) endedRunner_->WaitFor();
}

// Builds from the top down, as later parts need earlier ones: the find bar takes the editor, the
// edit menu takes both, and the menu short-cuts are collected at the very end, when the menus have
// been filled.
void TScriptMainFrm::BuildWindow() {
    setObjectName(QStringLiteral("ScriptMainFrm"));
    setWindowTitle(kBetaCaption);

    QMenuBar* const mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("MainMenu"));
    QMenu* const fileMenu = mainMenu->addMenu(QStringLiteral("文件(&F)"));
    fileMenu->setObjectName(QStringLiteral("FileMnu"));
    auto addItem = [&](const char* name, const QString& caption, const QKeySequence& shortCut) {
        QAction* const action = fileMenu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(shortCut);
        return action;
    };
    connect(
        addItem("mnuNewScript", QStringLiteral("新建脚本(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N)),
        &QAction::triggered, this, [this] { mnuNewScriptClick(); });
    connect(addItem("mnuLoadScript", QStringLiteral("载入脚本(&O)..."),
                    QKeySequence(Qt::CTRL | Qt::Key_L)),
            &QAction::triggered, this, [this] { LoadScript(); });
    connect(addItem("mnuSaveScript", QStringLiteral("保存脚本(&S)"),
                    QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, [this] { SaveScriptClick(); });
    connect(addItem("mnuSaveAs", QStringLiteral("另存为(&A)..."),
                    QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A)),
            &QAction::triggered, this, [this] { mnuSaveAsClick(); });
    fileMenu->addSeparator()->setObjectName(QStringLiteral("N1"));
    kolRegMnu_ = addItem("KolRegMnu", QStringLiteral("注册*.kvn后缀"), QKeySequence());
    kolUnRegmnu_ = addItem("KolUnRegmnu", QStringLiteral("卸载*.kvn后缀"), QKeySequence());
    connect(kolRegMnu_, &QAction::triggered, this, [this] { KolRegMnuClick(kolRegMnu_); });
    connect(kolUnRegmnu_, &QAction::triggered, this, [this] { KolRegMnuClick(kolUnRegmnu_); });
    fileMenu->addSeparator();
    recentFiles_ =
        new RecentFiles(fileMenu, [this](const QString& path) { return OpenFile(path); });

    // Above the splitter: the editor over the button bar; below it: the log pane.
    splitter_ = new QSplitter(Qt::Vertical, this);
    splitter_->setObjectName(QStringLiteral("MainSplitter"));
    splitter_->setHandleWidth(3);
    // Dragging the handle can make neither half vanish. The log pane is hidden only through
    // ToggleDebugWindow.
    splitter_->setChildrenCollapsible(false);
    QWidget* const upper = new QWidget(splitter_);
    QVBoxLayout* const upperLayout = new QVBoxLayout(upper);
    upperLayout->setContentsMargins(0, 0, 0, 0);
    upperLayout->setSpacing(0);

    scriptEdit_ = new TKolMemo(upper);
    scriptEdit_->setObjectName(QStringLiteral("ScriptEdit"));
    scriptEdit_->SetOnFileNameChange([this](TKolMemo&) { OnScriptFileNameChange(); });
    connect(scriptEdit_, &TKolMemo::modificationChanged, this, [this] { UpdateCaption(); });
    upperLayout->addWidget(scriptEdit_, 1);
    findBar_ = new FindBar(scriptEdit_, upper);
    upperLayout->addWidget(findBar_);

    QWidget* const panel = new QWidget(upper);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFixedHeight(42);
    QHBoxLayout* const panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 4, 8, 4);
    panelLayout->setSpacing(8);
    // The controls keep to the right edge, in their order from left to right.
    panelLayout->addStretch(1);
    isDeBug_ = new QCheckBox(QStringLiteral("信息提示"), panel);
    isDeBug_->setObjectName(QStringLiteral("IsDeBug"));
    isDeBug_->setChecked(true);
    isDeBug_->setMinimumSize(81, 31);
    isInfo_ = new QCheckBox(QStringLiteral("效率提示"), panel);
    isInfo_->setObjectName(QStringLiteral("IsInfo"));
    isInfo_->setChecked(true);
    isInfo_->setMinimumSize(74, 31);
    auto addButton = [&](const char* name, const QString& caption) {
        QPushButton* const button = new QPushButton(caption, panel);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumSize(75, 25);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton* const openButton = addButton("OpenBtn", QStringLiteral("打开(&O)"));
    QPushButton* const saveButton = addButton("SaveScript", QStringLiteral("保存(&S)"));
    runScript_ = addButton("RunScript", kRunCaptionFirst);
    QPushButton* const closeButton = addButton("TntButton2", QStringLiteral("关闭(&C)"));
    for (QWidget* control : std::initializer_list<QWidget*>{isDeBug_, isInfo_, openButton,
                                                            saveButton, runScript_, closeButton}) {
        panelLayout->addWidget(control, 0, Qt::AlignTop);
    }
    // clicked comes from the user's action and not from setChecked, so the initial ticks above do
    // not open the pane. Both boxes share the handler, which looks at isDeBug_ alone; isInfo_ is
    // read when a run ends.
    connect(isDeBug_, &QCheckBox::clicked, this, [this] { IsDeBugClick(); });
    connect(isInfo_, &QCheckBox::clicked, this, [this] { IsDeBugClick(); });
    connect(openButton, &QPushButton::clicked, this, [this] { LoadScript(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { SaveScriptClick(); });
    connect(runScript_, &QPushButton::clicked, this, [this] { RunScriptClick(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { CloseScriptClick(); });
    upperLayout->addWidget(panel);

    logMemo_ = new LogPane(splitter_);
    logMemo_->setObjectName(QStringLiteral("LogMemo"));
    logMemo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont logFont(QStringLiteral("Courier New"), 10);
    // Where "Courier New" is not installed, the hint makes Qt look for another fixed-width font.
    logFont.setStyleHint(QFont::Monospace);
    logMemo_->setFont(logFont);
    QPalette logPalette = logMemo_->palette();
    // The selection in the colour of an inactive window caption.
    logPalette.setColor(QPalette::Highlight, QColor(0xbf, 0xcd, 0xdb));
    logPalette.setColor(QPalette::HighlightedText, QColor(0, 0, 0));
    logMemo_->setPalette(logPalette);
    connect(logMemo_->ClearAction(), &QAction::triggered, this, [this] { mnu_clearlogClick(); });
    // Guarded, because going to a place may load another file, and an error there should end in a
    // message box and not leave the event handler.
    logMemo_->SetOnPlaceClicked(
        [this](const ScriptErrorPlace& place) { Guarded([&] { GoToScriptPlace(place); }); });

    splitter_->addWidget(upper);
    splitter_->addWidget(logMemo_);
    // When the window is resized the editor takes the change in height, and the log pane keeps its
    // own.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    // Handle 1 is the one between the two halves; Qt keeps a handle 0 that is never shown.
    splitter_->handle(1)->setObjectName(QStringLiteral("debugSplitter"));
    // The pane stays hidden until LG writes a line with isDeBug_ ticked, or a box is clicked.
    logMemo_->hide();
    setCentralWidget(splitter_);
    runStatus_ = new RunStatusBar(this);
    statusBar()->addWidget(runStatus_, 1);

    editMenu_ = new EditMenu(scriptEdit_, findBar_, mainMenu);
    // No member holds the session: RunScriptClick and RunOver look it up with findChild, so it has
    // to remain a child of this window. Its callback starts and stops runs by the same way as the
    // button.
    auto* const debugSession = new TDebugSession(*this, *scriptEdit_, [this] { RunScriptClick(); });
    // A watch evaluated while paused may log or ask: the window serves those calls while it
    // waits for the answer.
    debugSession->Debugger().SetClientWaitHook([this] { handOff_.RunPending(); });
    QMenu* const helpMenu = mainMenu->addMenu(tr("帮助(&H)"));
    helpMenu->setObjectName(QStringLiteral("HelpMnu"));
    QAction* const about = helpMenu->addAction(tr("关于(&A)..."));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, [this] { ShowAboutBox(this); });
    // The icon is drawn by a plugin that is loaded for it: that waits until the window is up.
    QMetaObject::invokeMethod(
        this, [this] { setWindowIcon(ApplicationIcon()); }, Qt::QueuedConnection);

    // A file dropped on the window or on the editor is opened, not pasted as its name.
    FileDrop* const drop =
        new FileDrop(this, [this](const QStringList& files) { OpenFile(files.front()); });
    setAcceptDrops(true);
    installEventFilter(drop);
    // Drops over the text go to the editor's viewport and not to the window, so the filter is
    // needed on both. Of several dropped files only the first is opened.
    scriptEdit_->viewport()->installEventFilter(drop);

    // Every menu short-cut reaches its command, also while the editor has the focus.
    FreeMenuShortcuts(*scriptEdit_, ShortcutsOf(mainMenu->actions()));
}

// Runs once, after BuildWindow. The stored lists are handed over before the change handlers are
// set, so that loading them does not count as a change and write them straight back.
void TScriptMainFrm::ReadSettings() {
    settings_ = std::make_unique<WindowSettings>();
    marker_ = std::make_unique<WindowMarker>(WindowSettings::Folder());
    // The design size leaves out the menu bar, which lies inside the main window, so its height is
    // added: 546 by 529 plus the bar.
    const QSize client = kDesignClientSize + QSize(0, menuBar()->sizeHint().height());
    PlaceWindow(*this, client, settings_->Geometry(), *marker_);
    // Maximized only after it has been placed, so that the window has a normal size and position
    // to return to.
    if (settings_->Maximized()) setWindowState(windowState() | Qt::WindowMaximized);
    // A stored height of zero or less counts as none, and the default stays. The value is used
    // later, when ToggleDebugWindow first opens the pane.
    if (settings_->LogPaneHeight() > 0) logPaneHeight_ = settings_->LogPaneHeight();
    scriptEdit_->zoomTo(settings_->Zoom());
    recentFiles_->SetFiles(settings_->RecentFiles());
    recentFiles_->SetOnChange([this] {
        settings_->SetRecentFiles(recentFiles_->Files());
        settings_->Sync();
    });
    findBar_->SetFindHistory(settings_->FindHistory());
    findBar_->SetOnHistoryChange([this] { settings_->SetFindHistory(findBar_->FindHistory()); });
}

// normalGeometry() is the rectangle the window has when not maximized, so closing a maximized
// window does not store the full screen as its size. The height of a hidden pane says nothing
// about the user's choice, so the stored one is then left alone.
void TScriptMainFrm::WriteSettings() {
    settings_->SetGeometry(normalGeometry(), isMaximized());
    if (logMemo_->isVisible()) settings_->SetLogPaneHeight(logMemo_->height());
    settings_->SetZoom(scriptEdit_->ZoomLevel());
    settings_->SetRecentFiles(recentFiles_->Files());
    settings_->SetFindHistory(findBar_->FindHistory());
    settings_->Sync();
}

void TScriptMainFrm::FormCreate(const QString& firstArgument) {
    setWindowTitle(kBetaCaption);
    // The global unit is prepared before a script can run, and this is the only place here that
    // does it.
    globalFunctions_.PrepareUnit(*GlobalUnit());
    std::u16string startScript = u"kol.kvn";
    if (!firstArgument.isEmpty() && firstArgument != programPath_) {
        startScript = firstArgument.toStdU16String();
    }
    bool loaded = true;
    Guarded([&] {
        // Guarded reports an error and returns normally, so success has to be noted separately:
        // the flag becomes true again only when ReadFromFile came back. After a failed load
        // nothing is started automatically.
        loaded = false;
        scriptEdit_->ReadFromFile(startScript);
        loaded = true;
    });
    if (!loaded) return;
    std::error_code error;
    // The name is relative, so it is looked up in the working directory as it is after the load.
    // With the error code, a failed check counts as "not there" and does not throw.
    if (std::filesystem::exists("autostart.lock", error)) RunScriptClick();
}

// Runs a command and shows its error in a message box, so that it does not escape into Qt's event
// loop. The caller is not told of the failure; one that must know sets a flag inside the command,
// as FormCreate and MaybeSave do. Exceptions of other types pass through.
template <typename Command>
void TScriptMainFrm::Guarded(Command command) {
    try {
        command();
    } catch (const Error& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromStdString(error.Message()));
    } catch (const std::exception& error) {
        QMessageBox::critical(this, windowTitle(), QString::fromUtf8(error.what()));
    }
}

// ---- Runs ----

void TScriptMainFrm::RunScriptClick() {
    // One entry for F9, the button, the debug session and the automatic start. During a run it
    // only asks for the stop and returns; the runner stays current, and the button keeps its stop
    // caption, until RunOver.
    if (currentRunner_) {
        currentRunner_->Stop();
        return;
    }
    // A runner whose end was announced but not yet joined is joined now, so that one run at a
    // time holds the global unit.
    FinishEndedRunner();
    runScript_->setText(kStopCaption);
    scriptEdit_->ClearErrorMark();
    currentRunner_ = std::make_unique<TKolvane>(scriptEdit_->RunText());
    currentRunner_->SetUserInterface(&runnerSide_);
    // The folders come from the editor, which belongs to the window's thread, so the request goes
    // through the hand-off. The list is filled by reference while the runner waits.
    currentRunner_->SetOnIncludePath([this](std::vector<std::u16string>& folders) {
        handOff_.Call([&] { OnIncludePath(folders); });
    });
    // Before Start, so that the debug session is attached when the first statement runs.
    if (auto* debugSession = findChild<TDebugSession*>()) debugSession->PrepareRun(*currentRunner_);
    runStartTick_ = TickCount();
    currentRunner_->Start();
    // The status bar gets a pointer into the runner. RunOver therefore calls RunEnded on it before
    // the runner is moved away and, later, destroyed.
    runStatus_->RunStarted(&currentRunner_->Progress());
}

void TScriptMainFrm::RunOver() {
    // The runner waits for this notification, so its error's place is settled; the error's
    // line is the last one it wrote, and a click on it leads there.
    const std::optional<ScriptErrorPlace> place =
        currentRunner_ ? LastErrorPlaceOf(*currentRunner_) : std::nullopt;
    // Must come before the LG call below: the tag goes to the last line, and the time line would
    // otherwise take it from the error's line.
    if (place) logMemo_->TagLastLine(*place);
    if (isInfo_->isChecked()) LG(RunTimeLine(ElapsedTicks(runStartTick_, TickCount())));
    runScript_->setText(kRunCaptionAfter);
    runStatus_->RunEnded();
    if (auto* debugSession = findChild<TDebugSession*>()) debugSession->RunEnded();
    // An empty unit stands for the editor's own script. An error in another unit leaves the editor
    // unmarked; its tagged log line still leads there.
    if (place && place->unit.empty() && place->line > 0) {
        scriptEdit_->MarkError(place->line, place->column);
    }
    // The reference is cleared now; the runner is joined once it has freed what it owned.
    endedRunner_ = std::move(currentRunner_);
    // Queued and not called directly: the runner is still waiting for this very notification to
    // return, so joining it here would make each thread wait for the other.
    QMetaObject::invokeMethod(
        this, [this] { FinishEndedRunner(); }, Qt::QueuedConnection);
}

// Reached from RunOver's queued call, from the start of the next run and from closeEvent,
// whichever comes first. A later call finds no ended runner and skips the join.
void TScriptMainFrm::FinishEndedRunner() {
    if (endedRunner_) {
        endedRunner_->WaitFor();
        endedRunner_.reset();
    }
    // The second half of a close that closeEvent put off. The flag is reset before close(),
    // because closeEvent runs inside that call and may set it again.
    if (closeWhenRunEnds_ && !currentRunner_) {
        closeWhenRunEnds_ = false;
        close();
    }
}

// The order is the search order: the script's folder first, then the program's. For a script
// without a folder in its name the first entry is empty, and GoToScriptPlace passes over it.
void TScriptMainFrm::OnIncludePath(std::vector<std::u16string>& folders) {
    folders.clear();
    folders.push_back(FolderPartOf(scriptEdit_->FileName()));
    folders.push_back(ProgramFolder() + u"/");
}

// ---- The log pane ----

void TScriptMainFrm::LG(std::u16string_view msg) {
    // Only ever opens the pane. With the box unticked the line is still added, and is there when
    // the pane is shown later.
    if (isDeBug_->isChecked()) ToggleDebugWindow(true);
    QString line = QString::fromStdString(FormatLogTime(LocalTimeNow()));
    line += u' ';
    line += ToQString(msg);
    // Pairs are replaced before single returns: "a\r\nb\rc" becomes three lines. The other way
    // round, "\r\n" would turn into two line ends and leave a blank line. Only the first line of a
    // message carries the time.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    line.replace(u'\r', u'\n');
    logMemo_->appendPlainText(line);
    if (logMemo_->blockCount() > kMaximumLogLines) {
        logMemo_->clear();
        return;
    }
    logMemo_->verticalScrollBar()->setValue(logMemo_->verticalScrollBar()->maximum());
}

void TScriptMainFrm::ToggleDebugWindow(bool show) {
    logMemo_->setVisible(show);
    splitter_->handle(1)->setVisible(show);
    // Sizes are set at the first opening only, so that a handle the user has moved stays where it
    // is when the pane is hidden and shown again.
    if (show && !logPaneSized_) {
        // The pane opens 150 pixels high (or as high as it was left); the editor keeps the rest.
        logPaneSized_ = true;
        const int total = splitter_->height();
        // The pane gets at most half the splitter, but no less than 50 is allowed for. With a
        // total of 600 and a wanted height of 150, the log gets 150 and the editor 600 - 150 - 3 =
        // 447; with a total of 200, the log gets 100 and the editor 97.
        const int height = std::min(logPaneHeight_, std::max(total / 2, 50));
        splitter_->setSizes({std::max(total - height - splitter_->handleWidth(), 50), height});
    }
}

void TScriptMainFrm::IsDeBugClick() {
    ToggleDebugWindow(isDeBug_->isChecked());
}

void TScriptMainFrm::mnu_clearlogClick() {
    logMemo_->clear();
}

// ---- File commands ----

void TScriptMainFrm::LoadScript() {
    // Asked before the dialog opens: after Cancel neither the text nor the remembered folder has
    // changed.
    if (!MaybeSave()) return;
    Guarded([&] {
        // The dialog starts in the folder of the last choice, else in that of the current script,
        // else in the program's. A script named without a folder leaves this empty, and
        // ShowOpenDialog then takes the working directory.
        if (lastScriptDir_.isEmpty()) {
            lastScriptDir_ = scriptEdit_->FileName().empty()
                                 ? ToQString(ProgramFolder() + u"/")
                                 : ToQString(FolderPartOf(scriptEdit_->FileName()));
        }
        const std::vector<std::u16string> chosen =
            ChooseOpenFiles(lastScriptDir_.toStdU16String(), u"", false);
        // front() needs at least one element, and ShowOpenDialog sees to that: a cancelled dialog
        // gives a list with one empty name, never an empty list.
        if (chosen.front().empty()) return;
        // Remembered before the file is read, so the next dialog opens here even when reading
        // fails.
        lastScriptDir_ = ToQString(FolderPartOf(chosen.front()));
        scriptEdit_->ReadFromFile(chosen.front());
    });
}

std::vector<std::u16string> TScriptMainFrm::ShowOpenDialog(const std::u16string& startDir,
                                                           const std::u16string& filter,
                                                           bool multi) {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(multi ? QFileDialog::ExistingFiles : QFileDialog::AnyFile);
    // Without a start folder the dialog opens in the working directory (Qt's own default would
    // be the folder of whichever file dialog was used last).
    dialog.setDirectory(startDir.empty() ? QDir::currentPath() : ToQString(startDir));
    if (!filter.empty()) dialog.setNameFilters(NameFiltersOf(filter));
    if (dialog.exec() != QDialog::Accepted) return {std::u16string()};
    std::vector<std::u16string> chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.push_back(file.toStdU16String());
    if (chosen.empty()) chosen.emplace_back();
    return chosen;
}

void TScriptMainFrm::SaveScriptClick() {
    Guarded([&] { SaveTo(false); });
}

void TScriptMainFrm::mnuSaveAsClick() {
    Guarded([&] { SaveTo(true); });
}

// True when the script was written, false when the user left the dialog. A failed write is not
// reported by the result but raised, so callers wrap this in Guarded.
bool TScriptMainFrm::SaveTo(bool saveAs) {
    if (!scriptEdit_->FileName().empty() && !saveAs) {
        scriptEdit_->SaveToFile(scriptEdit_->FileName());
        return true;
    }
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("Kolvane File(*.kvn)"), QStringLiteral("All File(*.*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    QString name = dialog.selectedFiles().front();
    if (name.isEmpty()) return false;
    if (!name.toLower().contains(QStringLiteral(".kvn"))) name += QStringLiteral(".kvn");
    // The new name leads to OnScriptFileNameChange, which may move the working directory before
    // the file is written. That does not change the target, since the dialog returns full paths.
    scriptEdit_->SetFileName(name.toStdU16String());
    scriptEdit_->SaveToFile(name.toStdU16String());
    return true;
}

// True means that the caller may replace or discard the text: it was unmodified, has been saved,
// or the user gave it up. Everything that loads, clears or closes asks here first.
bool TScriptMainFrm::MaybeSave() {
    if (!scriptEdit_->isModified()) return true;
    QMessageBox box(QMessageBox::Warning, windowTitle(), QStringLiteral("脚本已修改，是否保存？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("SaveChangesBox"));
    box.button(QMessageBox::Save)->setText(tr("保存(&S)"));
    box.button(QMessageBox::Discard)->setText(tr("不保存(&N)"));
    box.button(QMessageBox::Cancel)->setText(tr("取消"));
    // Enter answers Cancel: a key pressed before the question was read neither writes a file
    // (a new script would open the save dialog) nor throws the changes away.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Discard)) return true;
    if (box.clickedButton() != box.button(QMessageBox::Save)) return false;
    // Stays false when the save dialog is cancelled and when writing fails with an error, so in
    // both cases the text is kept and the caller stops.
    bool saved = false;
    Guarded([&] { saved = SaveTo(false); });
    return saved;
}

void TScriptMainFrm::mnuNewScriptClick() {
    if (!MaybeSave()) return;
    Guarded([&] {
        // The empty name leads to OnScriptFileNameChange, which restores the beta caption and
        // returns the working directory to the program's folder.
        scriptEdit_->SetFileName(u"");
        scriptEdit_->ClearScript();
    });
}

void TScriptMainFrm::OnScriptFileNameChange() {
    const std::u16string& fileName = scriptEdit_->FileName();
    if (fileName.empty()) {
        // The caption is brought up to date first, because changing the directory may raise an
        // error and end the method.
        captionName_ = kBetaCaption;
        UpdateCaption();
        ChangeWorkingDirectory(ProgramFolder());
        return;
    }
    captionName_ = ToQString(NameWithoutFolder(fileName));
    UpdateCaption();
    // The recent files hold full names: the name is taken before the directory changes.
    recentFiles_->Add(ToQString(fileName));
    // Only a full path moves the working directory; a relative name leaves it.
    if (fileName.front() == u'/') ChangeWorkingDirectory(FolderPartOf(fileName));
}

void TScriptMainFrm::UpdateCaption() {
    // Empty until the first file name arrives, while a change to the text can already call this. A
    // modified "a.kvn" shows as "*a.kvn".
    if (captionName_.isEmpty()) captionName_ = kBetaCaption;
    setWindowTitle(scriptEdit_->isModified() ? u'*' + captionName_ : captionName_);
}

// The result tells whether [path] is an existing file, not whether it was loaded: it is true also
// when the user cancels the question or reading fails.
bool TScriptMainFrm::OpenFile(const QString& path) {
    if (!QFileInfo(path).isFile()) return false;
    if (!MaybeSave()) return true;
    // The name is made full, so that the working directory follows the file and the recent files
    // can find it from anywhere.
    Guarded(
        [&] { scriptEdit_->ReadFromFile(QFileInfo(path).absoluteFilePath().toStdU16String()); });
    return true;
}

void TScriptMainFrm::GoToScriptPlace(const ScriptErrorPlace& place) {
    const std::u16string& current = scriptEdit_->FileName();
    // A bare unit name also matches: with "/s/a.kvn" in the editor, "a.kvn" is taken as the
    // current script and nothing is loaded.
    const bool inCurrent =
        place.unit.empty() || place.unit == current || place.unit == NameWithoutFolder(current);
    if (!inCurrent) {
        // The unit as the run found it: a full name, or a name along the include folders.
        QString file;
        // front() is allowed here, because an empty unit already counted as the current script.
        if (place.unit.front() == u'/') {
            file = ToQString(place.unit);
        } else {
            std::vector<std::u16string> folders;
            OnIncludePath(folders);
            // The same folders in the same order as a run gets them, and the first one that holds
            // the file wins.
            for (const std::u16string& folder : folders) {
                const QString candidate = ToQString(folder + place.unit);
                if (!folder.empty() && QFileInfo(candidate).isFile()) {
                    file = candidate;
                    break;
                }
            }
        }
        // A text that merely looks like a place ends here: the click then does nothing.
        if (file.isEmpty() || !QFileInfo(file).isFile()) return;
        // Full names are compared, so that a relative and a full name of one file count as the
        // same. Loading it again would ask about unsaved changes and replace the text for nothing.
        if (QFileInfo(file).absoluteFilePath() !=
            QFileInfo(ToQString(current)).absoluteFilePath()) {
            if (!MaybeSave()) return;
            scriptEdit_->ReadFromFile(QFileInfo(file).absoluteFilePath().toStdU16String());
        }
    }
    scriptEdit_->GoToPlace(place.line, place.column);
}

void TScriptMainFrm::KolRegMnuClick(QObject* sender) {
    Guarded([&] {
        if (sender == kolRegMnu_) {
            // Linux has no icon inside the program file; the entry names none.
            RegisterFileType(u".kvn", u"KolvaneFile", u"动态脚本文件",
                             programPath_.toStdU16String(), u"");
        } else {
            UnregisterFileType(u"kvn");
        }
    });
}

// ---- Closing ----

void TScriptMainFrm::CloseScriptClick() {
    close();
}

// One close can pass through here more than once. The first pass asks about changes and, if a run
// is active, stops it and refuses the event; FinishEndedRunner then calls close() again, and
// closeConfirmed_ keeps the question from being repeated. Only a pass that finds no runner writes
// the settings and accepts.
void TScriptMainFrm::closeEvent(QCloseEvent* event) {
    if (!closeConfirmed_) {
        if (!MaybeSave()) {
            event->ignore();
            return;
        }
        closeConfirmed_ = true;
    }
    if (currentRunner_ || endedRunner_) {
        // The run ends first: it is told to stop, a box it waits on is closed, and the window
        // closes when its end has been handled and the runner joined.
        if (currentRunner_) currentRunner_->Stop();
        // Such a box holds up this thread in its own event loop. Rejecting it lets the waiting
        // call return to the runner, which can then act on the stop.
        for (QDialog* dialog : findChildren<QDialog*>()) {
            if (dialog->isVisible()) dialog->reject();
        }
        closeWhenRunEnds_ = true;
        // An active run comes to FinishEndedRunner by way of RunOver. For one that is already
        // over, RunOver will not come again, so the call is queued here.
        if (!currentRunner_) {
            QMetaObject::invokeMethod(
                this, [this] { FinishEndedRunner(); }, Qt::QueuedConnection);
        }
        event->ignore();
        return;
    }
    try {
        // Done only when no runner is left, since runs use the global unit.
        GlobalUnit()->Terminate();
    } catch (...) {
        // Closing goes on whatever the global unit reports.
    }
    lastScriptDir_.clear();
    // Before the event is accepted, while the window is still on screen: once it is hidden, the
    // log pane would not count as visible and its height would not be stored.
    WriteSettings();
    marker_->Release();
    event->accept();
}

bool TScriptMainFrm::eventFilter(QObject* watched, QEvent* event) {
    // F9, with any modifiers, in any control of the program: Run, or Stop.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9) {
        // The key is consumed after this, so the focused control does not see it. During a run it
        // stops the run, as RunScriptClick decides.
        RunScriptClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- The runner's user interface ----

void TScriptMainFrm::Log(std::u16string_view message) {
    LG(message);
}

int TScriptMainFrm::MessageBox(std::u16string_view text, int kindCode, int buttonsCode) {
    return ShowMessageBox(this, windowTitle(), text, kindCode, buttonsCode);
}

std::optional<std::u16string> TScriptMainFrm::InputBox(const InputRequest& request) {
    return ShowInputBox(this, request);
}

void TScriptMainFrm::RunEnded() {
    // The runner waits until this returns, so RunOver may still read its error but must not join
    // it.
    RunOver();
}

std::u16string TScriptMainFrm::EditorFileName() {
    // Returns a copy, so the caller holds no reference to a name that the editor may change.
    return scriptEdit_->FileName();
}

void TScriptMainFrm::RequestClose() {
    // Goes through closeEvent like a close by the user, so the question about unsaved changes and
    // the wait for the run apply here too.
    close();
}

}  // namespace kolvane
