// WindowSettings: the keys of the settings file.
#include "app/window_settings.h"

#include "app/xdg_folders.h"

namespace kolvane {

namespace {

// The keys; the groups keep the file readable.
const QString kGeometry = QStringLiteral("window/geometry");
const QString kMaximized = QStringLiteral("window/maximized");
const QString kLogPaneHeight = QStringLiteral("window/logPaneHeight");
const QString kZoom = QStringLiteral("editor/zoom");
const QString kRecentFiles = QStringLiteral("files/recent");
const QString kFindHistory = QStringLiteral("find/history");

}  // namespace

QString WindowSettings::Folder() {
    return QString::fromStdString((XdgConfigHome() / "kolvane").string());
}

QString WindowSettings::FilePath() {
    return Folder() + QStringLiteral("/kolvane.conf");
}

WindowSettings::WindowSettings() : settings_(FilePath(), QSettings::IniFormat) {}

void WindowSettings::Put(const QString& key, const QVariant& value) {
    // An unchanged value is not written: the file is then not rewritten (and synced to disk)
    // at every close.
    QVariant stored = settings_.value(key);
    // The file holds text: a value read back is compared in the type it is written in. An
    // empty list is stored as no value.
    const bool same = stored.isValid() ? stored.convert(value.metaType()) && stored == value
                                       : value.metaType().id() == QMetaType::QStringList &&
                                             value.toStringList().isEmpty();
    if (!same) settings_.setValue(key, value);
}

std::optional<QRect> WindowSettings::Geometry() const {
    const QRect geometry = settings_.value(kGeometry).toRect();
    if (!geometry.isValid()) return std::nullopt;
    return geometry;
}

bool WindowSettings::Maximized() const {
    return settings_.value(kMaximized, false).toBool();
}

void WindowSettings::SetGeometry(const QRect& geometry, bool maximized) {
    Put(kGeometry, geometry);
    Put(kMaximized, maximized);
}

int WindowSettings::LogPaneHeight() const {
    return settings_.value(kLogPaneHeight, 0).toInt();
}

void WindowSettings::SetLogPaneHeight(int height) {
    Put(kLogPaneHeight, height);
}

int WindowSettings::Zoom() const {
    return settings_.value(kZoom, 0).toInt();
}

void WindowSettings::SetZoom(int zoom) {
    Put(kZoom, zoom);
}

QStringList WindowSettings::RecentFiles() const {
    return settings_.value(kRecentFiles).toStringList();
}

void WindowSettings::SetRecentFiles(const QStringList& files) {
    Put(kRecentFiles, files);
}

QStringList WindowSettings::FindHistory() const {
    return settings_.value(kFindHistory).toStringList();
}

void WindowSettings::SetFindHistory(const QStringList& history) {
    Put(kFindHistory, history);
}

}  // namespace kolvane
