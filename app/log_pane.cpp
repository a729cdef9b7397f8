// LogPane: the log's context menu and the places its lines name.
#include "app/log_pane.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextBlock>

namespace kolvane {

namespace {

// A place the window attached to a line.
class PlaceData : public QTextBlockUserData {
  public:
    explicit PlaceData(ScriptErrorPlace place) : place(std::move(place)) {}
    ScriptErrorPlace place;
};

// A log line's time stamp "yyyy-mm-dd hh:mm:ss ", whose "hh:mm:ss" is no place.
const QRegularExpression& TimeStamp() {
    // Compiled once, at the first call, and shared by later ones. The last space is optional, so a
    // stamp with nothing after it is removed as well.
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} ?"));
    return pattern;
}

// The copy is what remove() changes; the caller's line keeps its stamp. A line without a stamp,
// such as the later lines of a message of several lines, comes back as it was.
QString WithoutTimeStamp(const QString& line) {
    return QString(line).remove(TimeStamp());
}

}  // namespace

std::optional<ScriptErrorPlace> PlaceNamedBy(const QString& line, const QString& previousLine) {
    const QString text = WithoutTimeStamp(line);
    static const QRegularExpression compileError(QStringLiteral("在第 (\\d+) 行,第 (\\d+) 个字符"));
    const QRegularExpressionMatch compile = compileError.match(text);
    if (compile.hasMatch()) {
        // When the previous line is empty, the unit is empty too, which the window takes to mean
        // the script in the editor.
        return ScriptErrorPlace{WithoutTimeStamp(previousLine).trimmed().toStdU16String(),
                                compile.captured(1).toInt(), compile.captured(2).toInt()};
    }
    // NAME:LINE:COLUMN, the name holding at least one character that is not a digit.
    static const QRegularExpression location(
        QStringLiteral("([^\\s:\"'()<>\\[\\]]*[^\\s\\d:\"'()<>\\[\\]][^\\s:\"'()<>\\[\\]]*)"
                       ":(\\d+):(\\d+)"));
    // The leftmost match counts: "in lib/a.kvn:12:5: text" gives "lib/a.kvn", 12 and 5. A plain
    // time such as "10:11:12" gives nothing, because a name made of digits alone cannot match.
    const QRegularExpressionMatch named = location.match(text);
    if (named.hasMatch()) {
        return ScriptErrorPlace{named.captured(1).toStdU16String(), named.captured(2).toInt(),
                                named.captured(3).toInt()};
    }
    return std::nullopt;
}

LogPane::LogPane(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    // With this policy Qt builds the context menu from the widget's own actions, in the order they
    // are added below, in place of the text edit's standard menu.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    auto add = [&](const char* name, const QString& caption, const QKeySequence& key) {
        QAction* const action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        // The keys work only while the pane itself has the focus. A wider context would compete
        // with the editor for the same copy and select-all keys.
        action->setShortcutContext(Qt::WidgetShortcut);
        addAction(action);
        return action;
    };
    QAction* const copyLines = add("mnu_copylog", tr("复制(&Y)"), QKeySequence::Copy);
    QAction* const selectLines = add("mnu_selectalllog", tr("全选(&A)"), QKeySequence::SelectAll);
    QAction* const saveLines = add("mnu_savelog", tr("保存到文件(&S)..."), QKeySequence());
    // Left without a connection here: the window gets this action through ClearAction() and
    // connects it to its own handler.
    clear_ = add("mnu_clearlog", QStringLiteral("清空(&C)"), QKeySequence());
    connect(copyLines, &QAction::triggered, this, &QPlainTextEdit::copy);
    connect(selectLines, &QAction::triggered, this, &QPlainTextEdit::selectAll);
    connect(saveLines, &QAction::triggered, this, [this] { SaveWithDialog(); });
}

void LogPane::TagLastLine(const ScriptErrorPlace& place) {
    QTextBlock last = document()->lastBlock();
    // The block takes ownership of the data and deletes it when the block goes, so clearing the
    // pane drops its tags too. Tagging the same line again replaces the former place.
    if (last.isValid()) last.setUserData(new PlaceData(place));
}

std::optional<ScriptErrorPlace> LogPane::PlaceOfLine(int blockNumber) const {
    const QTextBlock block = document()->findBlockByNumber(blockNumber);
    if (!block.isValid()) return std::nullopt;
    // A tag takes precedence over whatever the text names. Only an untagged line is parsed,
    // together with the line above it, or with an empty text for the first line.
    if (const auto* data = dynamic_cast<const PlaceData*>(block.userData())) return data->place;
    return PlaceNamedBy(block.text(),
                        block.previous().isValid() ? block.previous().text() : QString());
}

bool LogPane::SaveTo(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // The plain text has no line end after its last line, so one is added. An empty log gives an
    // empty file, not one with a blank line.
    QByteArray bytes = toPlainText().toUtf8();
    if (!bytes.isEmpty()) bytes += '\n';
    return file.write(bytes) == bytes.size();
}

void LogPane::SaveWithDialog() {
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveLogDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({tr("日志文件 (*.log *.txt)"), tr("所有文件 (*)")});
    dialog.setDefaultSuffix(QStringLiteral("log"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString path = dialog.selectedFiles().front();
    if (!SaveTo(path)) {
        QMessageBox::critical(this, window()->windowTitle(),
                              tr("无法写入文件“%1”。").arg(QDir::toNativeSeparators(path)));
    }
}

void LogPane::mousePressEvent(QMouseEvent* event) {
    pressedAt_ = event->position().toPoint();
    QPlainTextEdit::mousePressEvent(event);
}

void LogPane::mouseReleaseEvent(QMouseEvent* event) {
    // The base class goes first, so that the selection is in its final state when it is tested
    // below.
    QPlainTextEdit::mouseReleaseEvent(event);
    // A click, not the end of a drag that selects text.
    if (event->button() != Qt::LeftButton || textCursor().hasSelection() ||
        (event->position().toPoint() - pressedAt_).manhattanLength() > 4)
        return;
    const int blockNumber = cursorForPosition(event->position().toPoint()).blockNumber();
    if (const std::optional<ScriptErrorPlace> place = PlaceOfLine(blockNumber)) {
        if (onPlaceClicked_) onPlaceClicked_(*place);
    }
}

}  // namespace kolvane
