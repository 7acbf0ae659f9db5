/*
 * Passes the id of each Qt timer that fires to one handler, if set; id 0 means no timer, and
 * stopping it does nothing.
 */
#include "ui/toolkit/QtTimerSource.h"

#include <QTimerEvent>

namespace quorvalen {

int QtTimerSource::startTimer(int intervalMs) {
    if (intervalMs < 0) {
        return 0;
    }
    return QObject::startTimer(intervalMs, Qt::PreciseTimer);
}

void QtTimerSource::stopTimer(int id) {
    if (id > 0) {
        killTimer(id);
    }
}

void QtTimerSource::timerEvent(QTimerEvent* event) {
    if (handler_) {
        handler_(event->timerId());
    }
}

}  // namespace quorvalen
