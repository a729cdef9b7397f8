// Where the window opens: placement computed from the screens, never fixed pixels.
//
// The first start centres the window on the screen under the mouse, shrunk to that screen's
// available area (less room for the window frame) when the screen is small or scaled up. A
// later start takes the saved geometry back when it still lies on one screen. A window opened
// while another of ours stands at the same place moves one cascade step down and right: every
// open window keeps a small marker file (its process id, its top-left corner) in the settings
// folder, removed when it closes; markers of processes that no longer run are ignored and
// removed.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QWidget;

namespace kolvane {

// Room left around the client area for a window manager's frame and title bar.
inline constexpr int kFrameSide = 8;
inline constexpr int kFrameTop = 32;
// The step of the cascade between windows at the same place.
inline constexpr int kCascadeStep = 32;

struct PlacementInput {
    QSize designSize;               // the client area the window is designed for
    std::optional<QRect> saved;     // the geometry saved by the last start
    QList<QRect> availableScreens;  // each screen's available area, in logical pixels
    QPoint cursor;                  // where the mouse is
    QList<QPoint> otherWindows;     // top-left corners of our other open windows
};

// The client-area geometry the window opens with.
QRect ChooseWindowGeometry(const PlacementInput& input);

// The marker of this process's window in [folder]: written by Claim, removed by Release (and by
// the destructor).
class WindowMarker {
  public:
    explicit WindowMarker(QString folder);
    ~WindowMarker();
    WindowMarker(const WindowMarker&) = delete;
    WindowMarker& operator=(const WindowMarker&) = delete;

    // The top-left corners of the other running processes' windows (stale markers go).
    QList<QPoint> OtherWindows() const;
    // Records [topLeft] as this window's place.
    void Claim(QPoint topLeft);
    void Release();

  private:
    QString folder_;
    QString path_;
};

// Places [window] (before it is shown): the saved geometry or a centred one, moved off any
// other window of ours, and records its place in [marker].
void PlaceWindow(QWidget& window, QSize designSize, const std::optional<QRect>& saved,
                 WindowMarker& marker);

}  // namespace kolvane
