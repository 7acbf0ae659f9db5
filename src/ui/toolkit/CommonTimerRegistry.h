#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace quorvalen {

class CommonTimer;
class TimerSource;

/// The running `CommonTimer` records of the program, each with one timer of the source, and the dispatch of
/// their ticks. The program makes one at start-up (on `QtTimerSource`) and hands it to every timer's owner.
/// A record runs exactly while it is registered here.
///
/// Thread rules: UI thread only (construct, use and destroy there); ticks are dispatched on it.
/// Ownership: owns the source; does not own the records. Destroying the registry stops every record.
class CommonTimerRegistry {
public:
    explicit CommonTimerRegistry(std::unique_ptr<TimerSource> source);
    CommonTimerRegistry(const CommonTimerRegistry&) = delete;
    CommonTimerRegistry& operator=(const CommonTimerRegistry&) = delete;
    ~CommonTimerRegistry();

    /// Called by the source for each tick: a tick of an id that is not registered is ignored; otherwise the
    /// record's listener (when set) gets `onTimer(number)`, after which a one-shot record is stopped, unless
    /// the listener stopped, restarted or destroyed it meanwhile.
    void dispatch(int id);

    /// Records running now.
    std::size_t size() const { return running_.size(); }

private:
    friend class CommonTimer;

    struct Entry {
        CommonTimer* timer;
        std::uint64_t run;  // which start of the record this timer belongs to
    };

    void start(CommonTimer& timer, int intervalMs);
    void stop(CommonTimer& timer);

    std::unique_ptr<TimerSource> source_;
    std::map<int, Entry> running_;
    std::uint64_t runs_ = 0;
};

}  // namespace quorvalen
