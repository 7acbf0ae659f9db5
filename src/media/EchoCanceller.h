#pragma once

#include "base/ZMutex.h"

#include <cstdint>
#include <memory>
#include <vector>

class EchoEngine;

/// A call's echo-canceller front end. The playback thread appends what it hands to the speaker to the
/// far-end store (`AddFarEnd`); the capture thread passes each captured block through `Process`, which
/// takes as many stored far-end samples as the block has, zero-fills what is missing, and has the engine
/// cancel the echo frame by frame (160 samples, 20 ms at 8 kHz).
///
/// The store is used linearly from its start and never wraps: a block that does not fit behind the unused
/// samples is dropped by `AddFarEnd`; `Process` moves what it leaves to the front.
///
/// Threads: `AddFarEnd`, `ResetFarEnd` and the far-end part of `Process` hold the canceller's mutex; the
/// engine is used by the capture thread alone. Owned by the call session, which destroys it after its
/// media threads.
class EchoCanceller {
public:
    static constexpr int kStoreSamples = 65536;
    static constexpr int kFrameSamples = 160;

    /// With the WebRTC echo canceller; without an instance (it could not be made) blocks pass unchanged.
    EchoCanceller();
    /// With the given engine; null means no instance.
    explicit EchoCanceller(std::unique_ptr<EchoEngine> engine);
    ~EchoCanceller();
    EchoCanceller(const EchoCanceller&) = delete;
    EchoCanceller& operator=(const EchoCanceller&) = delete;

    /// True when an engine instance exists.
    bool HasInstance() const { return engine_ != nullptr; }

    /// Removes the echo of the played audio from n captured samples in place. Every whole 160-sample
    /// frame goes through the engine with the far-end samples taken for it; samples behind the last whole
    /// frame stay as captured. n <= 0 or null samples do nothing.
    void Process(int16_t* samples, int n);

    /// Appends n played samples behind the unused ones; false (nothing stored) when they do not fit.
    bool AddFarEnd(const int16_t* samples, int n);
    /// Forgets every stored far-end sample (the call has just become established).
    void ResetFarEnd();
    /// Far-end samples stored and not yet used.
    int FarEndCount();

private:
    /// Copies min(count, n) far-end samples to the work block, zero-fills it up to n and keeps the rest at
    /// the front of the store.
    void takeFarEnd(int n);

    std::unique_ptr<EchoEngine> engine_;
    std::vector<int16_t> farEnd_;
    std::vector<int16_t> work_;
    int start_ = 0;
    int count_ = 0;
    ZMutex mutex_;
};
