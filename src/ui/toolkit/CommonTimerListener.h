#pragma once

namespace quorvalen {

/// Receives the ticks of `CommonTimer` records, on the UI thread. The number tells the listener's timers apart.
class CommonTimerListener {
public:
    virtual ~CommonTimerListener() = default;
    virtual void onTimer(int number) = 0;
};

}  // namespace quorvalen
