/*
 * Ties each running record to a source timer id: start files the record under the id it gets, the
 * source's tick handler leads to dispatch, and stop undoes a start. The handler captures this
 * registry's address.
 */
#include "ui/toolkit/CommonTimerRegistry.h"

#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/TimerSource.h"

namespace quorvalen {

CommonTimerRegistry::CommonTimerRegistry(std::unique_ptr<TimerSource> source) : source_(std::move(source)) {
    source_->setTickHandler([this](int id) { dispatch(id); });
}

CommonTimerRegistry::~CommonTimerRegistry() {
    while (!running_.empty()) {
        // stop erases the entry, so the loop takes the first one afresh each time.
        stop(*running_.begin()->second.timer);
    }
}

void CommonTimerRegistry::start(CommonTimer& timer, int intervalMs) {
    const int id = source_->startTimer(intervalMs);
    // An id of 0 means no timer was started, so the record stays unregistered.
    if (id == 0) {
        return;
    }
    timer.timerId_ = id;
    running_[id] = Entry{&timer, ++runs_};
}

void CommonTimerRegistry::stop(CommonTimer& timer) {
    const int id = timer.timerId_;
    timer.timerId_ = 0;
    running_.erase(id);
    source_->stopTimer(id);
}

void CommonTimerRegistry::dispatch(int id) {
    auto found = running_.find(id);
    if (found == running_.end()) {
        return;
    }
    // Copied, because the listener may erase the map entry.
    const Entry entry = found->second;
    if (CommonTimerListener* listener = entry.timer->listener_) {
        // The listener may stop, restart or destroy the record, or start others (which may reuse this id).
        listener->onTimer(entry.timer->number_);
    }
    found = running_.find(id);
    // A record restarted under the same id has a new run number, so this tick doesn't stop it. The
    // run is compared before the record is read, as it may be gone.
    if (found != running_.end() && found->second.run == entry.run && entry.timer->repeat_ == 0) {
        stop(*entry.timer);
    }
}

}  // namespace quorvalen
