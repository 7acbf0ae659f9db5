#pragma once

#include "ui/toolkit/TimerSource.h"

#include <QObject>

namespace quorvalen {

/// Timer source on Qt's precise timers of the thread that creates it (the UI thread).
class QtTimerSource : public QObject, public TimerSource {
public:
    QtTimerSource() = default;

    void setTickHandler(TickHandler handler) override { handler_ = std::move(handler); }
    int startTimer(int intervalMs) override;
    void stopTimer(int id) override;

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    TickHandler handler_;
};

}  // namespace quorvalen
