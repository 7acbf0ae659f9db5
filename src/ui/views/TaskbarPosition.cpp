/*
 * Compares a screen with its work area side by side and turns the first side that falls short into
 * an edge and a strip; the query feeds in Qt's geometry of the primary screen.
 */
#include "ui/views/TaskbarPosition.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvalen {

TaskbarPosition taskbarPositionOf(const Rect& screen, const Rect& workArea) {
    // The first gap wins, in the order bottom, top, left, right. A 1920x1080 screen whose work
    // area ends at 1040 gives Bottom with the strip from 0,1040 to 1920,1080.
    if (workArea.bottom < screen.bottom) {
        return {TaskbarPosition::Bottom, Rect{screen.left, workArea.bottom, screen.right, screen.bottom}};
    }
    if (workArea.top > screen.top) {
        return {TaskbarPosition::Top, Rect{screen.left, screen.top, screen.right, workArea.top}};
    }
    if (workArea.left > screen.left) {
        return {TaskbarPosition::Left, Rect{screen.left, screen.top, workArea.left, screen.bottom}};
    }
    if (workArea.right < screen.right) {
        return {TaskbarPosition::Right, Rect{workArea.right, screen.top, screen.right, screen.bottom}};
    }
    return {TaskbarPosition::Bottom, Rect{workArea.left, workArea.bottom, workArea.right, workArea.bottom}};
}

TaskbarPosition queryTaskbarPosition() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return {};
    }
    return taskbarPositionOf(Rect::fromQRect(screen->geometry()), Rect::fromQRect(screen->availableGeometry()));
}

}  // namespace quorvalen
