// RecentFiles: the last ten script files opened or saved, newest first, as a sub-menu of the
// File menu. Choosing one opens it; one that no longer exists leaves the list.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;

namespace kolvane {

class RecentFiles : public QObject {
    Q_OBJECT

  public:
    static constexpr int kLength = 10;

    // The sub-menu "最近的文件(&R)" added to [fileMenu]; [open] opens a chosen file and answers
    // whether it could.
    RecentFiles(QMenu* fileMenu, std::function<bool(const QString&)> open);

    // Puts [path] (made absolute) first; a name already in the list moves up.
    void Add(const QString& path);
    void Remove(const QString& path);
    const QStringList& Files() const { return files_; }
    void SetFiles(const QStringList& files);
    // Called whenever the list changes.
    void SetOnChange(std::function<void()> handler) { onChange_ = std::move(handler); }
    QMenu* Menu() const { return menu_; }

  private:
    void Rebuild();

    QMenu* menu_;
    QStringList files_;
    std::function<bool(const QString&)> open_;
    std::function<void()> onChange_;
};

}  // namespace kolvane
