// LogPane: the window's log, a read-only monospace text pane.
//
// Its context menu copies, selects all, saves the log to a file and clears it. A click on a
// line that names a place in a script goes there: the line of the error that ended a run (the
// window tags it with the error's place), a compile-error text ("在第 L 行,第 C 个字符", its
// unit on the line above), or a "NAME:LINE:COLUMN" location anywhere in the line.
#pragma once

#include <QPlainTextEdit>
#include <functional>
#include <optional>

#include "app/error_location.h"

class QAction;

namespace kolvane {

class LogPane : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit LogPane(QWidget* parent = nullptr);

    // The action of the context menu that clears the pane (the window's mnu_clearlog).
    QAction* ClearAction() const { return clear_; }

    // Tags the last line with [place], the error it reports.
    void TagLastLine(const ScriptErrorPlace& place);
    // The place the line [blockNumber] names, when it names one.
    std::optional<ScriptErrorPlace> PlaceOfLine(int blockNumber) const;
    // Called with the place of a line that was clicked.
    void SetOnPlaceClicked(std::function<void(const ScriptErrorPlace&)> handler) {
        onPlaceClicked_ = std::move(handler);
    }

    // Writes the pane's text to [path] as UTF-8, lines ending in LF; false when it could not.
    bool SaveTo(const QString& path) const;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void SaveWithDialog();

    QAction* clear_ = nullptr;
    QPoint pressedAt_;
    std::function<void(const ScriptErrorPlace&)> onPlaceClicked_;
};

// The place a log line's text names: a "NAME:LINE:COLUMN" location, or a compile error's
// "在第 L 行,第 C 个字符" (its unit then is [previousLine] without its time stamp).
std::optional<ScriptErrorPlace> PlaceNamedBy(const QString& line, const QString& previousLine);

}  // namespace kolvane
