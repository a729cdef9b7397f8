// WindowSettings: what the window remembers between starts, in
// $XDG_CONFIG_HOME/kolvane/kolvane.conf (~/.config when the variable is not set): the window's
// place and size, the splitter, the editor's text size, the recent files and the find history.
// Nothing in it changes what a run does; the check boxes always start as the window sets them.
#pragma once

#include <QRect>
#include <QSettings>
#include <QStringList>
#include <optional>

namespace kolvane {

class WindowSettings {
  public:
    WindowSettings();

    // The folder of the settings (and of the windows' place markers) and the settings file.
    static QString Folder();
    static QString FilePath();

    // The window's normal geometry (its client area on the screen), when one was saved.
    std::optional<QRect> Geometry() const;
    bool Maximized() const;
    void SetGeometry(const QRect& geometry, bool maximized);

    // The log pane's height below the splitter; 0 when none was saved.
    int LogPaneHeight() const;
    void SetLogPaneHeight(int height);

    // The editor's magnification (0: the font's own size).
    int Zoom() const;
    void SetZoom(int zoom);

    QStringList RecentFiles() const;
    void SetRecentFiles(const QStringList& files);

    QStringList FindHistory() const;
    void SetFindHistory(const QStringList& history);

    // Writes what changed to the file now.
    void Sync() { settings_.sync(); }

  private:
    void Put(const QString& key, const QVariant& value);

    QSettings settings_;
};

}  // namespace kolvane
