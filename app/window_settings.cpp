// WindowSettings: the keys of the settings file.
#include "app/window_settings.h"

#include <QDir>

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
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The base directory specification: a relative value is to be ignored.
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.config";
    return base + QStringLiteral("/kolvane");
}

QString WindowSettings::FilePath() {
    return Folder() + QStringLiteral("/kolvane.conf");
}

WindowSettings::WindowSettings() : settings_(FilePath(), QSettings::IniFormat) {}

std::optional<QRect> WindowSettings::Geometry() const {
    const QRect geometry = settings_.value(kGeometry).toRect();
    if (!geometry.isValid()) return std::nullopt;
    return geometry;
}

bool WindowSettings::Maximized() const {
    return settings_.value(kMaximized, false).toBool();
}

void WindowSettings::SetGeometry(const QRect& geometry, bool maximized) {
    settings_.setValue(kGeometry, geometry);
    settings_.setValue(kMaximized, maximized);
}

int WindowSettings::LogPaneHeight() const {
    return settings_.value(kLogPaneHeight, 0).toInt();
}

void WindowSettings::SetLogPaneHeight(int height) {
    settings_.setValue(kLogPaneHeight, height);
}

int WindowSettings::Zoom() const {
    return settings_.value(kZoom, 0).toInt();
}

void WindowSettings::SetZoom(int zoom) {
    settings_.setValue(kZoom, zoom);
}

QStringList WindowSettings::RecentFiles() const {
    return settings_.value(kRecentFiles).toStringList();
}

void WindowSettings::SetRecentFiles(const QStringList& files) {
    settings_.setValue(kRecentFiles, files);
}

QStringList WindowSettings::FindHistory() const {
    return settings_.value(kFindHistory).toStringList();
}

void WindowSettings::SetFindHistory(const QStringList& history) {
    settings_.setValue(kFindHistory, history);
}

}  // namespace kolvane
