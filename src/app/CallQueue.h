#pragma once

#include "app/CallOwner.h"
#include "app/CallRecord.h"

#include <QEvent>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QObject;

namespace quorvalen {

/// The queue that carries events from worker threads to the UI thread. A worker makes a record (handler,
/// log name, copies of the arguments) and posts it; the UI thread runs the records in arrival order, at most
/// `kPassBudget` of them per pass, so that a burst of events does not hold up input and painting.
///
/// Wake-ups: the post that finds the queue empty (and no wake-up on its way) posts one event of type
/// `wakeUpEventType()` to the queue's receiver on the UI thread, so a burst costs one event. Every event loop
/// of the UI thread delivers it, nested ones (modal dialogs, menus, `runMessageLoop`) included, and a nested
/// loop that goes idle while records wait posts one more, so a handler that runs a modal loop does not hold
/// up the records behind it. A pass that ends with records left posts the next wake-up at
/// `Qt::LowEventPriority`, so events posted meanwhile (input among them) go first.
///
/// Thread rules: construct and destroy on the UI thread after the Qt application object exists; that thread
/// runs every record. `post` may be called from any thread. Everything else is UI thread only. No lock is held
/// while a handler runs, so a handler may post (the record runs in a later pass) or run a nested event loop
/// (which may drain later records; the outer pass then finds the queue empty and ends).
///
/// Ownership: the queue owns queued records. Records whose owner is gone are dropped unrun, and records still
/// queued when the queue is destroyed are dropped unrun. The queue must outlive every poster: stop or detach
/// the workers before destroying it.
class CallQueue {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    /// A pass stops after the record that takes it past this time.
    static constexpr std::chrono::milliseconds kPassBudget{150};

    /// `clock` times the passes (steady_clock when empty; tests pass a manual one).
    explicit CallQueue(Clock clock = {});
    CallQueue(const CallQueue&) = delete;
    CallQueue& operator=(const CallQueue&) = delete;
    ~CallQueue();

    /// Any thread. Queues `std::invoke(handler, copies of args...)` to run on the UI thread while `owner` is
    /// alive. `name` is the handler's log name, a string literal.
    template <class Handler, class... Args>
    void post(CallToken owner, const char* name, Handler&& handler, Args&&... args) {
        post(CallRecord::make(std::move(owner), name, std::forward<Handler>(handler), std::forward<Args>(args)...));
    }
    /// Any thread. Queues a made record.
    void post(CallRecord record);

    /// UI thread. One pass: runs the records queued when it starts, in order, until the queue is empty or the
    /// pass has used up `kPassBudget` (the record that crosses it still completes). Records posted during the
    /// pass wait for a later one. Returns the number of records run (dropped ones are not counted).
    int drain();
    /// UI thread. Runs everything queued now, without a budget (for tests and for shutting down in order).
    int runPending();

    /// UI thread. True while a pass runs (nested passes included).
    bool isDraining() const { return passDepth_ > 0; }
    /// UI thread. Called after every pass; the controller refills the contact list here once per batch.
    void setAfterPass(std::function<void()> hook) { afterPass_ = std::move(hook); }
    /// Any thread. Records waiting now.
    std::size_t size() const;

    /// The event type of the wake-up (one type for every queue).
    static QEvent::Type wakeUpEventType();

private:
    class Receiver;

    int runRecords(std::size_t limit, bool budgeted);
    void postWakeUpLocked(int priority);
    void onIdle();

    Clock clock_;
    std::unique_ptr<Receiver> receiver_;
    mutable std::mutex mutex_;
    std::deque<CallRecord> records_;
    bool wakeUpPending_ = false;
    int passDepth_ = 0;
    std::function<void()> afterPass_;
};

}  // namespace quorvalen
