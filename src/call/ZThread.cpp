#include "ZThread.h"

#include "base/DebugOutput.h"
#include "base/Thread.h"

#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <system_error>

namespace {

// Below the ceiling rtkit grants (20 by default), above every ordinary real-time helper's default.
constexpr int kRealTimePriority = 10;

int requestWithPthread(int policy, int priority) {
    sched_param parameter{};
    parameter.sched_priority = priority;
    return pthread_setschedparam(pthread_self(), policy, &parameter);
}

std::atomic<ZThread::PriorityRequester> requester{requestWithPthread};
std::atomic<bool> refusalReported{false};

}  // namespace

ZThread::ZThread(int priority, const ZString& name) : priority_(priority) {
    try {
        thread_ = std::make_unique<quorvalen::Thread>(&ZThread::ThreadProc, this);
        state_ = 1;
    } catch (const std::system_error&) {
        std::printf("ZThread::ZThread() cannot create thread: %s\n", name.c_str());
    }
}

// quorvalen::Thread's destructor cancels a thread that was never resumed, so Main never runs on a half-made
// object; a resumed one has been joined by the subclass already.
ZThread::~ZThread() = default;

void ZThread::SetPriorityRequester(PriorityRequester newRequester) {
    requester = newRequester != nullptr ? newRequester : requestWithPthread;
    refusalReported = false;
}

void ZThread::ResumeThread() {
    int expected = 1;
    if (state_.compare_exchange_strong(expected, 2)) {
        thread_->resume();
    }
}

void ZThread::JoinThread() {
    ResumeThread();
    if (thread_ != nullptr) {
        thread_->join();
    }
    state_ = 0;
}

int ZThread::ThreadProc(void* object) {
    auto* self = static_cast<ZThread*>(object);
    self->applyPriority();
    self->Main();
    self->state_ = 0;
    return 0;
}

void ZThread::applyPriority() {
    if (priority_ != kPriorityTimeCritical) {
        return;
    }
    const int error = requester.load()(SCHED_FIFO, kRealTimePriority);
    if (error != 0 && !refusalReported.exchange(true)) {
        const std::string line = std::string("ZThread::ZThread() time-critical priority refused (") +
                                 std::strerror(error) + "), threads run at normal priority\n";
        OutputDebugText(line.c_str());
    }
}
