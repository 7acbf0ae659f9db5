#pragma once

#include "MRecorder.h"
#include "RTP_Packet.h"
#include "SpeexEncoder.h"
#include "WaveDeviceContext.h"

#include "call/VandrelCallOptions.h"
#include "call/VandrelCodec.h"
#include "call/ZThread.h"
#include "net/AbortSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>

class AudioTrace;
class VandrelPayload;
class VandrelSession;
struct AesContextPair;

/// The sending side of an audio call: a time-critical thread that sends the connectivity checks to the
/// peer's audio candidates (`PingCandidates`, at most once a second), takes 20 ms blocks from its capture
/// thread (`MRecorder`), encodes them with the call's codec (chosen by name, sent with the negotiated
/// payload id), frames them as RTP and sends them to the candidate the session elected.
///
/// While less than a packet's worth is queued, the loop waits for the capture thread's next block (20 ms at
/// most), so each packet leaves as its last block is captured.
///
/// Per codec: Speex ten 20-byte frames per packet, PCMY five μ-law blocks, PCMU one, PCMX one block and
/// 220 random bytes. The sequence number grows by one per packet sent; the timestamp by 160 per block taken,
/// whether the packet went out, was held back by silence or mute, or was dropped.
///
/// The modes are the session's own (`VandrelSession::Options`), read every round: encryption mode 2
/// encrypts with the media key (first byte 0x40), silence mode 2 sends silent blocks as zeros, any other
/// non-zero silence mode stops after 34 silent blocks until a block is louder than level 300.
///
/// A check carries the peer candidate's user name followed by the own one, goes only to a candidate that
/// passes `VandrelCandidate::GetDestination`, and is remembered in the session's audio link, so that only
/// its answer, from where it went, can make the candidate available. Audio goes out only once the own
/// candidate has been answered. The first round that finds an elected candidate after rounds without one
/// keeps only the newest packet's worth of the capture queue: what piled up while the loop waited would
/// otherwise go out as a burst and stay as delay in the peer's playback queue.
///
/// Ownership: the session's media owns the recorder, and the recorder its `MRecorder`; the session and the
/// keys outlive it. Threads: built suspended, `Start` runs the loop; each round holds the session mutex
/// from the look at the elected candidate to the end of the send (log lines are written after it is
/// released). The mute and the payload type from any thread.
class XRecorder : public ZThread {
public:
    static constexpr uint64_t kCheckInterval = 1000000;
    static constexpr int kBlockBytes = 320;
    static constexpr int kBlockSamples = 160;
    /// A block whose mean level is above this carries voice.
    static constexpr int kVoiceLevel = 300;
    /// After this many silent blocks in a row a silence mode that stops stops sending.
    static constexpr int kSilentBlocksSent = 34;
    static constexpr int kPcmxPaddingBytes = 220;
    /// The type-of-service byte of the audio datagrams: Expedited Forwarding (DSCP 46).
    static constexpr int kTypeOfService = 0xB8;

    /// The recorder for the session and its chosen payload (owned by the session) on the given devices,
    /// encrypting with the keys (may be null: an encrypted call then sends nothing). Sets the audio
    /// socket's send buffer and marking, makes the Speex encoder and the capture thread; the send loop
    /// waits for `Start`.
    XRecorder(VandrelSession& session, const VandrelPayload& payload, const WaveDeviceContext& devices,
              AesContextPair* keys = nullptr, bool mute = false);
    /// Stops the loop (within one round), then the capture thread.
    ~XRecorder() override;

    /// Runs the send loop; once.
    void Start() { ResumeThread(); }

    /// Sends a check to every udp peer audio candidate not marked as answered with an error, when more
    /// than a second passed since the last set (by the engine's clock). Scrambled while the session's
    /// scrambling mode is 2. Candidates that are not udp are marked not answered.
    void PingCandidates();

    void SetMute(bool mute) { mute_.store(mute); }
    bool Muted() const { return mute_.load(); }
    /// The payload id the call sends with (the availability line's my_payload_type).
    int PayloadType() const { return payloadType_; }
    /// 20 ms blocks per packet: 10 for Speex, 5 for PCMY, 1 otherwise.
    int BlocksPerPacket() const { return blocksPerPacket_; }
    MRecorder& Recorder() { return *recorder_; }
    /// Packets written to the socket so far (tests wait on it).
    uint64_t PacketsSent() const { return packetsSent_.load(); }

protected:
    void Main() override;

private:
    /// What a round leaves to log after the session mutex is released.
    struct RoundLog {
        int suppressed = 0;
        int silentBlocks = 0;
        int codecProblem = -1;
        bool notAnswered = false;
        /// A packet went out: what the audio trace is told.
        bool sent = false;
        uint16_t sequence = 0;
        uint32_t timestamp = 0;
        int backlogBytes = 0;
    };
    /// One round of the send loop: the microseconds to wait before the next (0 for none).
    int round(const VandrelCallOptions& options, RoundLog* log);
    /// Examines the taken blocks for voice and updates the silent-block count (silence mode not 0).
    void detectSilence(int silenceMode);
    /// Encodes the taken blocks into the packet: the payload bytes.
    int encode(bool suppress, RoundLog* log);
    void send(int payloadBytes, const VandrelCallOptions& options, RoundLog* log);

    VandrelSession& session_;
    const int payloadType_;
    const VandrelCodec codec_;
    const int blocksPerPacket_;
    AesContextPair* keys_;
    AudioTrace* trace_;
    std::atomic<bool> terminate_{false};
    AbortSignal abort_;
    std::atomic<bool> mute_;
    RTP_Packet packet_;
    ZString block_{kBlockBytes};
    int16_t blocks_[10 * kBlockSamples] = {};
    int silentBlocks_ = 0;
    /// The last round found no elected candidate.
    bool waitedForCandidate_ = true;
    uint32_t timestamp_ = 0;
    uint16_t sequence_ = 0;
    SpeexEncoder speex_;
    std::atomic<uint64_t> packetsSent_{0};
    std::unique_ptr<MRecorder> recorder_;
};
