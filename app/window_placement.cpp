// Window placement from the screens, and the markers of the open windows.
#include "app/window_placement.h"

#include <signal.h>
#include <unistd.h>

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cerrno>

namespace kolvane {

namespace {

// The part of [available] the client area may take, the frame's room left out.
QRect ClientRoom(const QRect& available) {
    // With frame margins of 8 at the sides and bottom and 32 at the top, a 1920x1080 area at (0,
    // 0) leaves 1904x1040 at (8, 32).
    return available.adjusted(kFrameSide, kFrameTop, -kFrameSide, -kFrameSide);
}

QRect ScreenAt(const QList<QRect>& screens, QPoint point) {
    for (const QRect& screen : screens) {
        if (screen.contains(point)) return screen;
    }
    // A point between or outside the screens falls back to the first one; with no screens, a fixed
    // 800x600 area keeps the later arithmetic valid.
    return screens.isEmpty() ? QRect(0, 0, 800, 600) : screens.front();
}

bool ProcessRuns(qint64 pid) {
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists but
    // belongs to another user. Zero and negative ids address process groups, so they are refused
    // first.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

}  // namespace

QRect ChooseWindowGeometry(const PlacementInput& input) {
    QRect geometry;
    QRect room;
    // The saved rectangle must lie wholly inside one screen's room; one that straddles two screens
    // is dropped and the window is centred afresh.
    const bool savedFits =
        input.saved &&
        std::any_of(input.availableScreens.begin(), input.availableScreens.end(),
                    [&](const QRect& screen) { return ClientRoom(screen).contains(*input.saved); });
    if (savedFits) {
        geometry = *input.saved;
        room = ClientRoom(ScreenAt(input.availableScreens, geometry.center()));
    } else {
        room = ClientRoom(ScreenAt(input.availableScreens, input.cursor));
        // Width and height are limited separately: 1200x1300 in a room of 1904x1040 becomes
        // 1200x1040.
        const QSize size = input.designSize.boundedTo(room.size());
        geometry = QRect(QPoint(0, 0), size);
        geometry.moveCenter(room.center());
    }
    // Off the other windows: a cascade step down and right while one stands at the place,
    // back to the room's corner when the step would leave the screen.
    for (int tries = 0; tries < 64 && input.otherWindows.contains(geometry.topLeft()); ++tries) {
        QRect next = geometry.translated(kCascadeStep, kCascadeStep);
        // Adding the try count makes each return to the corner land elsewhere. A window as large
        // as the room never fits after a step, so it tries the corner, then one pixel further on
        // each pass, instead of repeating one taken place.
        if (!room.contains(next)) next.moveTopLeft(room.topLeft() + QPoint(tries, tries));
        geometry = next;
    }
    return geometry;
}

// The initializer of path_ reads folder_, so folder_ must stay declared before it.
WindowMarker::WindowMarker(QString folder)
    : folder_(std::move(folder) + QStringLiteral("/windows")),
      path_(folder_ + u'/' + QString::number(QCoreApplication::applicationPid())) {}

WindowMarker::~WindowMarker() {
    Release();
}

QList<QPoint> WindowMarker::OtherWindows() const {
    QList<QPoint> corners;
    const QDir folder(folder_);
    for (const QString& name : folder.entryList(QDir::Files)) {
        const QString path = folder.filePath(name);
        if (path == path_) continue;
        bool isNumber = false;
        const qint64 pid = name.toLongLong(&isNumber);
        if (!isNumber || !ProcessRuns(pid)) {
            // Files whose names are not numbers are deleted too, so this folder can hold nothing
            // but markers.
            QFile::remove(path);
            continue;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> parts = file.readAll().trimmed().split(' ');
        // An empty or half-written marker does not split into two parts and is passed over.
        if (parts.size() == 2) corners << QPoint(parts[0].toInt(), parts[1].toInt());
    }
    return corners;
}

void WindowMarker::Claim(QPoint topLeft) {
    QDir().mkpath(folder_);
    QFile file(path_);
    // Failure is silent: the window still opens, but other processes cannot see its place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(QByteArray::number(topLeft.x()) + ' ' + QByteArray::number(topLeft.y()) + '\n');
}

void WindowMarker::Release() {
    QFile::remove(path_);
}

void PlaceWindow(QWidget& window, QSize designSize, const std::optional<QRect>& saved,
                 WindowMarker& marker) {
    PlacementInput input;
    input.designSize = designSize;
    input.saved = saved;
    for (const QScreen* screen : QGuiApplication::screens()) {
        input.availableScreens << screen->availableGeometry();
    }
    input.cursor = QCursor::pos();
    input.otherWindows = marker.OtherWindows();
    const QRect geometry = ChooseWindowGeometry(input);
    window.setGeometry(geometry);
    // The corner recorded is the computed one, which later starts compare for exact equality.
    marker.Claim(geometry.topLeft());
}

}  // namespace kolvane
