#include "app/CallQueue.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>

namespace quorvalen {

/// Lives on the UI thread and runs a pass for each wake-up delivered to it.
class CallQueue::Receiver : public QObject {
public:
    explicit Receiver(CallQueue& queue) : queue_(queue) {}

    bool event(QEvent* event) override {
        // A wake-up is made under the queue's lock on the posting thread and handed over by Qt's own queue;
        // taking the lock before reading it makes that hand-over visible to the thread checker too.
        std::unique_lock<std::mutex> lock(queue_.mutex_);
        if (event->type() != wakeUpEventType()) {
            lock.unlock();
            return QObject::event(event);
        }
        queue_.wakeUpPending_ = false;
        lock.unlock();
        queue_.drain();
        return true;
    }

private:
    CallQueue& queue_;
};

QEvent::Type CallQueue::wakeUpEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 33));
    return type;
}

CallQueue::CallQueue(Clock clock) : clock_(std::move(clock)), receiver_(std::make_unique<Receiver>(*this)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::steady_clock::now(); };
    }
    // A nested loop about to wait while records are queued and no wake-up is on its way: the loop's idle
    // moment is when records are drained, as they are at the top level.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(receiver_->thread())) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, receiver_.get(), [this] { onIdle(); },
                         Qt::DirectConnection);
    }
}

CallQueue::~CallQueue() {
    // The receiver goes first: its posted wake-ups and the idle connection go with it.
    receiver_.reset();
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

void CallQueue::post(CallRecord record) {
    std::lock_guard<std::mutex> lock(mutex_);
    const bool wasEmpty = records_.empty();
    records_.push_back(std::move(record));
    if (wasEmpty && !wakeUpPending_) {
        postWakeUpLocked(Qt::NormalEventPriority);
    }
}

std::size_t CallQueue::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
}

void CallQueue::postWakeUpLocked(int priority) {
    wakeUpPending_ = true;
    QCoreApplication::postEvent(receiver_.get(), new QEvent(wakeUpEventType()), priority);
}

void CallQueue::onIdle() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!records_.empty() && !wakeUpPending_) {
        postWakeUpLocked(Qt::NormalEventPriority);
    }
}

int CallQueue::drain() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = records_.size();
    }
    return runRecords(count, true);
}

int CallQueue::runPending() {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count = records_.size();
    }
    return runRecords(count, false);
}

int CallQueue::runRecords(std::size_t limit, bool budgeted) {
    const auto start = clock_();
    ++passDepth_;
    int ran = 0;
    for (std::size_t i = 0; i < limit; ++i) {
        CallRecord record;
        {
            // Taken one at a time: a handler's nested loop may have drained the rest.
            std::lock_guard<std::mutex> lock(mutex_);
            if (records_.empty()) {
                break;
            }
            record = std::move(records_.front());
            records_.pop_front();
        }
        if (record.isLive()) {
            record.run();
            ++ran;
        }
        if (budgeted && clock_() - start > kPassBudget) {
            break;
        }
    }
    --passDepth_;
    if (afterPass_) {
        afterPass_();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!records_.empty() && !wakeUpPending_) {
        postWakeUpLocked(Qt::LowEventPriority);
    }
    return ran;
}

}  // namespace quorvalen
