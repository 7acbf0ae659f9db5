#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace testsupport {

/// The folder every window test saves its pictures in, `<build>/screenshots`, made on first use.
QString screenshotFolder();

/// Saves the widget as `<build>/screenshots/<name>.png` and returns the picture. A shown top-level window
/// on an X server is taken from the screen, so window masks and what lies behind cut-outs show, once it is
/// exposed and has painted its current state there; anything else is rendered with QWidget::grab. A null
/// picture when nothing could be taken or saved (also a window never exposed). In a run with a scale factor
/// (QT_SCALE_FACTOR) the file holds every pixel of the screen's and is named `<name>@<factor>x.png`; the
/// picture returned is in Qt's pixels, each the screen's pixel at its place, so that checks on it read the
/// same at any scale.
QImage saveScreenshot(QWidget* widget, const QString& name);

/// Saves a picture made by the test itself under the same folder (named apart in a scaled run, as above);
/// false when it could not be written.
bool saveScreenshot(const QImage& image, const QString& name);

}  // namespace testsupport
