#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

/// A 16 x 16 icon of one colour (needs the test program's QApplication).
inline QIcon solidIcon(QRgb colour) {
    QPixmap pixmap(16, 16);
    pixmap.fill(QColor(colour));
    return QIcon(pixmap);
}
