/*
 * Captures audio blocks, runs them through the echo canceller and leaves them in a queue for the
 * send thread. MainOld reads, processes, appends and then signals; the sender waits in
 * WaitForBlock and empties the queue with Read. The signal tells only that something was queued,
 * not how much, so the amount comes from Read.
 */
#include "MRecorder.h"

#include "EchoCanceller.h"

#include "base/ZString.h"
#include "net/SocketWait.h"
#include "net/ZLogger.h"

MRecorder::MRecorder(const WaveDeviceContext& context) : WaveDeviceThread(context, AudioDirection::Capture) {
    ResumeThread();
}

MRecorder::~MRecorder() {
    // Ends the thread while blockQueued_, which its loop notifies, still exists.
    Stop();
    ZLog(context_.connection, "~MRecorder() destructed\n");
}

int MRecorder::Read(ZString* dst) {
    if (dst == nullptr || dst->data == nullptr) {
        return 0;
    }
    return queue_.Take(dst->data, dst->capacity);
}

int MRecorder::WaitForBlock(long long microseconds, const AbortSignal& abort) {
    const int result = socketwait::WaitReadable(blockQueued_.Fd(), microseconds, &abort);
    // Drained after the wait: a block queued from here on wakes the next one, so none is missed between
    // the sender's look at the queue and its wait.
    blockQueued_.Drain();
    return result;
}

void MRecorder::MainOld() {
    int err = OpenDevice();
    if (err < 0) {
        ZLog(context_.connection, "MRecorder::MainOld() Cannot open wave input: %d", err);
        return;
    }
    ZLog(context_.connection, "MRecorder::MainOld audio device: %s\n", device_->Description().c_str());
    ZLog(context_.connection, "MRecorder::MainOld() Rotary buffers submited!\n");
    while (!Terminating()) {
        const int n = device_->Read(block_.data(), kBlockBytes);
        if (n < 0) {
            err = n;
            break;
        }
        AddToLevel(n);
        // Works in place, so the queue below gets the processed samples. The count is in 16-bit
        // samples: 320 bytes are 160.
        context_.aec->Process(block_.data(), n / 2);
        queue_.Append(block_.data(), n);
        // Comes after the append, so a woken sender finds the block already queued.
        blockQueued_.Notify();
    }
    CloseDevice(err);
    ZLog(context_.connection, "MRecorder::MainOld() loop terminated, terminate = %d, err = %d\n",
         Terminating() ? 1 : 0, err);
}
