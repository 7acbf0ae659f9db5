#pragma once

#include "base/Thread.h"

#include <functional>

namespace quorvalen {

/// A worker thread that runs one function, made suspended like every `Thread`. The function does the
/// blocking work and hands its results to the UI thread by posting call records; it copies what it needs
/// and never touches the controller's members.
///
/// Ownership: the worker list owns it (`WorkerList::addWorker`); the destructor waits for the function
/// to return.
class WorkerThread : public Thread {
public:
    explicit WorkerThread(std::function<void()> body) : body_(std::move(body)) {}
    ~WorkerThread() override { join(); }

protected:
    void run() override {
        if (body_) {
            body_();
        }
    }

private:
    std::function<void()> body_;
};

}  // namespace quorvalen
