// FileDrop: opens files dropped on the window. Watches the widgets it is installed on (the
// window, and the editor's viewport, which would otherwise paste a dropped file's name as text)
// and hands the local files of a drop to the window.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMimeData;

namespace kolvane {

class FileDrop : public QObject {
    Q_OBJECT

  public:
    FileDrop(QObject* parent, std::function<void(const QStringList&)> open);

    // The local files a drop of [mimeData] carries (none: not a drop of files).
    static QStringList LocalFilesOf(const QMimeData* mimeData);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void(const QStringList&)> open_;
};

}  // namespace kolvane
