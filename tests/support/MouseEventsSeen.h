#pragma once
// Event filters that count the left button's presses or releases a widget sees: a window test waits for the
// count after the real pointer's step, which tells it the widget has handled the step.

#include <QEvent>
#include <QMouseEvent>
#include <QObject>

namespace testsupport {

/// Counts the left button's releases a widget sees: once counted, the widget has handled the click.
class ReleasesSeen : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

/// Counts the left button's presses a widget sees (the second of a double click comes as the double click).
/// Once as many as a step made are counted and the button is up again, the widget has handled the step, also
/// a drag out of the selection, whose release goes to the drag.
class PressesSeen : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            ++count;
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace testsupport
