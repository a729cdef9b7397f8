// FileDrop: the drag and drop events of the watched widgets.
#include "app/file_drop.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace kolvane {

// Turns file drops on the watched widgets into one call of open_ with the local paths.
// LocalFilesOf decides for each drag event whether it concerns files; those events are accepted
// and stopped here, and others go on to the widget.
FileDrop::FileDrop(QObject* parent, std::function<void(const QStringList&)> open)
    : QObject(parent), open_(std::move(open)) {}

QStringList FileDrop::LocalFilesOf(const QMimeData* mimeData) {
    QStringList files;
    if (mimeData == nullptr || !mimeData->hasUrls()) return files;
    for (const QUrl& url : mimeData->urls()) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    return files;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both cases.
            auto* const drag = static_cast<QDragMoveEvent*>(event);
            // Without local files the widget sees the event itself, so dragging text still works.
            if (LocalFilesOf(drag->mimeData()).isEmpty()) break;
            drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* const drop = static_cast<QDropEvent*>(event);
            const QStringList files = LocalFilesOf(drop->mimeData());
            if (files.isEmpty()) break;
            drop->acceptProposedAction();
            open_(files);
            // Returning true keeps the drop from the widget.
            return true;
        }
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kolvane
