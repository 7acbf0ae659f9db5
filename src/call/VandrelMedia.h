#pragma once

#include <cstdint>
#include <memory>

class VandrelPayload;
class VandrelSession;
class VandrelVideoPayload;

/// What a call session asks of its media: the echo canceller and the AES contexts of the media key (held
/// by the media, built at the session's start), the audio threads with the chosen payload, the video
/// threads, the mute switches, the levels and the devices' errors. Implemented by the media library; a
/// signalling-only engine uses `NullVandrelMedia`.
///
/// The media's receive thread reads the session's socket only once `VandrelSession::GatheringDone` says
/// so: until then the session's thread reads the server answers on the same socket.
///
/// Ownership: the session owns its media and destroys it after its own thread has ended, which stops and
/// joins every media thread.
/// Threads: `StartAudio`, `StartVideo` and the mutes come from the thread that accepts the call or parses
/// the peer's accept, under the session's media lock; the errors and levels are read by the session thread
/// and the UI thread at any time.
class VandrelMedia {
public:
    virtual ~VandrelMedia() = default;

    /// Prepares the encryption and decryption contexts from the 16-byte media key.
    virtual void SetSharedKey(const uint8_t* key) = 0;
    /// Starts audio receive and send with the payload the codec choice picked (owned by the session).
    /// False when a thread could not be made: the session ends the call.
    virtual bool StartAudio(const VandrelPayload& payload) = 0;
    /// Starts video receive and send; false when a thread could not be made.
    virtual bool StartVideo(const VandrelVideoPayload& payload) = 0;
    /// Mute switches. A microphone mute asked before the audio starts is handed over before `StartAudio`,
    /// so it holds from the first block; the speaker's once the audio has started.
    virtual void MuteMicrophone(bool mute) = 0;
    virtual void MuteSpeaker(bool mute) = 0;
    /// The current input and output levels, 0 to 100; 0 before the audio starts.
    virtual void GetLevels(int* input, int* output) = 0;
    /// True once the playback (capture) device has failed; the session ends the call with reason 13 (14).
    virtual bool PlayDeviceFailed() = 0;
    virtual bool RecordDeviceFailed() = 0;
};
