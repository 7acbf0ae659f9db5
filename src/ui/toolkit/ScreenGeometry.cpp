/*
 * Converts between screen positions and widget geometry, and finds the usable area of a screen;
 * setScreenGeometry takes a child's parent origin from screenGeometry, so both use the same
 * coordinates.
 */
#include "ui/toolkit/ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quorvalen {

QRect screenGeometry(const QWidget& widget) {
    const QWidget* top = widget.window();
    return QRect(top->geometry().topLeft() + widget.mapTo(top, QPoint(0, 0)), widget.size());
}

void setScreenGeometry(QWidget& widget, const QRect& rect) {
    const QWidget* parent = widget.isWindow() ? nullptr : widget.parentWidget();
    if (parent == nullptr) {
        widget.setGeometry(rect);
        return;
    }
    // A child's geometry counts from its parent: with the parent at (100, 50), a rectangle at
    // (130, 90) becomes (30, 40).
    const QPoint origin = screenGeometry(*parent).topLeft();
    widget.setGeometry(rect.translated(-origin));
}

Rect workAreaAt(int x, int y) {
    const QScreen* screen = QGuiApplication::screenAt(QPoint(x, y));
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    return screen != nullptr ? Rect::fromQRect(screen->availableGeometry()) : Rect{};
}

}  // namespace quorvalen
