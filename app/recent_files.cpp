// RecentFiles: the list and its menu.
#include "app/recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace kolvane {

RecentFiles::RecentFiles(QMenu* fileMenu, std::function<bool(const QString&)> open)
    : QObject(fileMenu), open_(std::move(open)) {
    menu_ = fileMenu->addMenu(tr("最近的文件(&R)"));
    menu_->setObjectName(QStringLiteral("RecentFilesMnu"));
    Rebuild();
}

// The path is made absolute and cleaned first, so "/s/a/../b.pas" and "/s/b.pas" count as one
// entry. A path that is already first changes nothing and does not call the change handler.
void RecentFiles::Add(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!files_.isEmpty() && files_.front() == absolute) return;
    files_.removeAll(absolute);
    files_.prepend(absolute);
    while (files_.size() > kLength) files_.removeLast();
    Rebuild();
    if (onChange_) onChange_();
}

void RecentFiles::Remove(const QString& path) {
    // Compares the text exactly and does no cleaning, so callers must pass a path as the list
    // stores it.
    if (files_.removeAll(path) == 0) return;
    Rebuild();
    if (onChange_) onChange_();
}

// Does not call onChange_, unlike Add and Remove; entries past the tenth are dropped.
void RecentFiles::SetFiles(const QStringList& files) {
    files_ = files.mid(0, kLength);
    Rebuild();
}

void RecentFiles::Rebuild() {
    menu_->clear();
    for (qsizetype i = 0; i < files_.size(); ++i) {
        const QString path = files_[i];
        // "&1" .. "&9", then "1&0": each entry has its key.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        // A single "&" in a menu text marks a key, so those in the path are doubled; the action's
        // data keeps the plain path.
        QAction* const action =
            menu_->addAction(number + u' ' + QString(path).replace(u'&', QStringLiteral("&&")));
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] {
            if (!open_(path)) Remove(path);
        });
    }
    menu_->setEnabled(!files_.isEmpty());
}

}  // namespace kolvane
