#pragma once

#include <cstdint>

/// Where a call's audio threads tell what they do with each packet and each playback turn, for measuring a
/// call's delay from outside (call-cli's `--audio-trace`). The program sets none: every call site checks
/// for null first, so a call without a trace costs one test per packet and per turn.
///
/// Threads: the methods are called from the call's send, receive and playback threads at once, with no
/// lock of the engine held; an implementation stamps the moment itself and must not block for long.
class AudioTrace {
public:
    virtual ~AudioTrace() = default;

    /// The send thread wrote a packet; `backlogBytes` stayed in the capture queue behind it.
    virtual void AudioSent(uint16_t sequence, uint32_t timestamp, int backlogBytes) = 0;
    /// The receive thread queued a packet's decoded audio for the player.
    virtual void AudioQueued(uint16_t sequence, uint32_t timestamp, int bytes) = 0;
    /// A playback turn found `queuedBytes` before taking its block, against the target the jitter sets,
    /// and shed `shedBytes` of it.
    virtual void PlayoutTurn(int queuedBytes, int targetBytes, uint64_t jitterMicroseconds, int shedBytes) = 0;
    /// The player's queue was emptied because the call became established.
    virtual void PlayoutCleared() = 0;
};
