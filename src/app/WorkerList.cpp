#include "app/WorkerList.h"

#include "app/WorkerThread.h"

namespace quorvalen {

WorkerList::~WorkerList() {
    std::vector<std::unique_ptr<Thread>> workers;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        workers.swap(workers_);
    }
    // Each destructor waits for its thread.
    workers.clear();
}

void WorkerList::addWorker(std::unique_ptr<Thread> worker) {
    if (worker == nullptr) {
        return;
    }
    Thread* started = worker.get();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        workers_.push_back(std::move(worker));
    }
    // Resumed once it is in the list: until then its thread cannot end, so the reaper, which may run
    // meanwhile on the UI thread, leaves it there.
    started->resume();
}

void WorkerList::startWorker(std::function<void()> body) {
    addWorker(std::make_unique<WorkerThread>(std::move(body)));
}

std::size_t WorkerList::reapWorkers() {
    std::vector<std::unique_ptr<Thread>> ended;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        for (std::size_t i = workers_.size(); i-- > 0;) {
            if (workers_[i]->isFinished()) {
                ended.push_back(std::move(workers_[i]));
                workers_.erase(workers_.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
    }
    // Deleted outside the lock: a worker being entered meanwhile does not wait for them.
    return ended.size();
}

std::size_t WorkerList::size() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return workers_.size();
}

}  // namespace quorvalen
