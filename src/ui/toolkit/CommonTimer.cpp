#include "ui/toolkit/CommonTimer.h"

#include "ui/toolkit/CommonTimerRegistry.h"

namespace quorvalen {

CommonTimer::~CommonTimer() {
    // The registry would otherwise dispatch to a record that is gone.
    stop();
}

void CommonTimer::start(CommonTimerListener* listener, int number, int delay, int repeat) {
    stop();
    listener_ = listener;
    number_ = number;
    delay_ = delay;
    repeat_ = repeat;
    registry_->start(*this, repeat != 0 ? repeat : delay);
}

void CommonTimer::stop() {
    if (isRunning()) {
        registry_->stop(*this);
    }
}

}  // namespace quorvalen
