#pragma once

class AudioDeviceFactory;
class AudioTrace;
class ComfortNoise;
class EchoCanceller;
class ZConnection;

/// What a call's wave-device threads (`MPlayer`, `MRecorder`) use of their session and its engine. Nothing
/// is owned; everything given must outlive the threads.
struct WaveDeviceContext {
    /// Where log lines go; null logs nothing.
    ZConnection* connection = nullptr;
    /// The session's echo canceller (required): the player feeds its far end, the recorder's blocks pass
    /// through it.
    EchoCanceller* aec = nullptr;
    /// The engine's device factory; null (or a factory without a device) makes the thread's audio error.
    AudioDeviceFactory* devices = nullptr;
    /// The engine's comfort-noise generator (required by the player).
    ComfortNoise* noise = nullptr;
    /// Told about each packet and playback turn of the call (measurements only); null in the program.
    AudioTrace* trace = nullptr;
};
