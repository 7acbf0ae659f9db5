#pragma once

#include "base/Thread.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quorvalen {

/// The controller's short-lived worker threads: the address-list fetch, the update check and installer,
/// the crash upload, the relay and STUN probes. A worker does its blocking work on its own thread and hands
/// every result to the UI thread by posting a call record with the token of the object that receives it
/// (`CallQueue::post`), so a receiver that is gone gets nothing; it never touches the controller's members.
/// The list owns each worker from `addWorker` on and deletes it once its thread has ended (`reapWorkers`,
/// which the controller runs on timer 130). The XMPP connections are not here: their connector keeps them
/// and never deletes the current one (`XmppConnector::reap`).
///
/// Thread: `addWorker` and `startWorker` from any thread while the list lives; `reapWorkers` and destruction
/// on the UI thread.
/// The lock is held only while an entry goes in or out; workers are deleted outside it. Destruction waits
/// for every worker's thread, so a worker bounds its blocking with time-outs.
class WorkerList {
public:
    WorkerList() = default;
    ~WorkerList();
    WorkerList(const WorkerList&) = delete;
    WorkerList& operator=(const WorkerList&) = delete;

    /// Enters a worker made suspended and resumes it. Null does nothing.
    void addWorker(std::unique_ptr<Thread> worker);
    /// Runs the body on a new worker thread entered in the list (see `WorkerThread`).
    void startWorker(std::function<void()> body);
    /// Deletes the workers whose thread has ended, walking from the last entry to the first; running ones
    /// stay. Returns how many went.
    std::size_t reapWorkers();
    /// Workers not yet deleted.
    std::size_t size() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Thread>> workers_;
};

}  // namespace quorvalen
