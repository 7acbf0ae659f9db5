#pragma once

#include "WaveDeviceThread.h"

#include "net/WakeSignal.h"

class AbortSignal;
class ZString;

/// A call's capture thread: takes blocks from the capture device, measures their level (before echo
/// cancellation), passes them through the echo canceller and queues them for the send thread; what does
/// not fit the queue is dropped.
///
/// Threads: the thread starts at once, at time-critical priority, and runs until the destructor, which
/// returns within about one block also while the device blocks. `Read` and `WaitForBlock` come from the
/// send thread (one waiter).
/// Errors: see `WaveDeviceThread`.
class MRecorder : public WaveDeviceThread {
public:
    explicit MRecorder(const WaveDeviceContext& context);
    ~MRecorder() override;

    /// Copies min(queued, dst->capacity) bytes from the front of the queue into dst's buffer and returns
    /// how many; dst's length is left as it was.
    int Read(ZString* dst);
    /// Waits up to the time until a block is queued after the last wait (at once when one already was), or
    /// until abort is raised: `socketwait::WaitReadable`'s result. Lets the sender take each block as it is
    /// captured instead of finding it up to a whole wait later.
    int WaitForBlock(long long microseconds, const AbortSignal& abort);

protected:
    void Main() override { MainOld(); }

private:
    void MainOld();

    WakeSignal blockQueued_;
};
