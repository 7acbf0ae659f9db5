#pragma once

#include "support/Screenshots.h"

#include <QCoreApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace dialogtest {

/// Saves the picture of the widget once its window is on the screen and painted: on an X server the picture
/// is read from the screen, where a window that was only just shown is still blank.
inline QImage exposedPicture(QWidget* widget, const QString& name) {
    QWidget* window = widget->window();
    if (window->windowHandle() != nullptr && !QTest::qWaitForWindowExposed(window, 10000)) {
        return {};
    }
    widget->repaint();
    QCoreApplication::processEvents();
    return testsupport::saveScreenshot(widget, name);
}

}  // namespace dialogtest
