#pragma once

#include <cstdint>

/// The interarrival jitter of the audio a player receives, as RFC 3550 (6.4.1) estimates it: for each
/// packet, how much its spacing from the one before differs from the spacing of their RTP timestamps,
/// smoothed with a gain of 1/16. A late burst raises it for a moment; it decays over the next few dozen
/// packets.
///
/// Thread: no lock; the receive thread alone. Times are the engine clock's microseconds.
class ArrivalJitter {
public:
    /// RTP timestamp units of the call's audio (8 kHz).
    static constexpr uint64_t kMicrosecondsPerUnit = 125;
    /// A spacing difference counts at most this much (a peer's clock jump, a pause of its sender).
    static constexpr int64_t kMaxDifference = 1000000;

    /// A packet with the RTP timestamp arrived now.
    void Arrived(uint64_t now, uint32_t timestamp);
    /// The estimate in microseconds (0 before two packets).
    uint64_t Microseconds() const { return static_cast<uint64_t>(jitter_); }
    void Reset() { started_ = false; jitter_ = 0; }

private:
    bool started_ = false;
    uint64_t lastArrival_ = 0;
    uint32_t lastTimestamp_ = 0;
    double jitter_ = 0;
};
