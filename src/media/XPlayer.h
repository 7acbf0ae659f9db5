#pragma once

#include "ArrivalJitter.h"
#include "MPlayer.h"
#include "RTP_Packet.h"
#include "RefusedCheckLog.h"
#include "SpeexDecoder.h"
#include "WaveDeviceContext.h"

#include "call/VandrelCodec.h"
#include "call/ZThread.h"
#include "net/AbortSignal.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <netinet/in.h>

class EchoCanceller;
class STUNMessage;
class VandrelPayload;
class VandrelSession;
class XRecorder;
struct AesContextPair;

/// The receiving side of an audio call: a time-critical thread that waits on the session's audio socket,
/// answers and evaluates the connectivity checks that arrive there, decodes the peer's audio into its
/// `MPlayer`, and once a second runs the session's audio candidate check (`CheckCandidates`): expiry of
/// candidates silent for 5 s, the availability line, the election of the candidate audio goes to, and the
/// call's move to established.
///
/// Only the peer is heard:
/// - a check is answered, and its source learnt as a candidate, only when its user name pair is the own
///   candidate's name followed by a name the peer signalled for this call;
/// - an answer counts only when it repeats a check this call sent, from where that check went, with the
///   same user name pair;
/// - audio is taken only from an address and port that passed one of these, and decoded by the codec the
///   call negotiated (by name);
/// - the call falls back to plain checks (plain RTP) on a plain check that passed the rules (plain RTP from
///   the elected candidate), for this call only.
/// Malformed STUN and datagrams shorter than their header are dropped. The lines of refused checks and
/// answers are limited per source address (`RefusedCheckLog`), so strangers cannot multiply log lines.
///
/// Ownership: the session's media owns the player, and the player its `MPlayer`; the session, the
/// canceller, the keys and the recorder outlive it. Threads: the loop runs on the player's own thread and
/// takes the session mutex for the candidates and the audio link (log lines are written before it is
/// taken or after it is released); the mute comes from any thread. The establishment step calls the
/// session's callback with the session mutex held.
class XPlayer : public ZThread {
public:
    static constexpr uint64_t kCheckInterval = 1000000;
    static constexpr uint64_t kAnswerLifetime = 5000000;
    static constexpr int kWaitMicroseconds = 500000;
    static constexpr int kFrameBytes = 320;
    /// The most frames one packet carries (ten Speex frames): 3200 decoded bytes.
    static constexpr int kMaxFrames = 10;
    /// The password of a candidate learnt from a check.
    static constexpr const char* kLearntPassword = "XMWCO_YB_BGI_KPN";

    /// What the player uses of the session's media besides the session.
    struct Links {
        /// For the far-end reset at establishment (required).
        EchoCanceller* aec = nullptr;
        /// The media keys; null leaves encrypted audio undecoded (and unplayed).
        AesContextPair* keys = nullptr;
        /// Whose capture queue is emptied at establishment and whose payload type the availability line
        /// shows; may be null.
        XRecorder* recorder = nullptr;
        /// The devices and the comfort noise of the `MPlayer`.
        WaveDeviceContext devices;
    };

    /// How many frames of which size one audio payload holds for the codec; 0 frames when the length is
    /// not one of the codec's.
    struct Frames {
        int bytes = 0;
        int count = 0;
    };
    static Frames FramesOf(VandrelCodec codec, int payloadBytes);

    /// Builds the player for the session's chosen payload (owned by the session), its Speex decoder and
    /// `MPlayer`, and starts the thread.
    XPlayer(VandrelSession& session, const VandrelPayload& payload, const Links& links);
    /// Stops the thread (it ends at once: its wait is aborted), then the `MPlayer`.
    ~XPlayer() override;

    /// The periodic check, at most once a second by the engine's clock (see the class comment).
    void CheckCandidates();
    /// Reads and handles one datagram of the audio socket: -1 on a read error, else 0.
    int ReadPacket(int socketIndex);

    /// While set, received audio is decoded and counted but not played.
    void SetMute(bool mute) { mute_.store(mute); }
    MPlayer& Player() { return *player_; }
    /// The payload type of the last audio packet taken (-1 before the first).
    int LastPayloadType() const { return lastPayloadType_.load(); }
    /// Datagrams read and handled so far, whatever became of them (tests wait on it).
    uint64_t Datagrams() const { return datagrams_.load(); }

protected:
    void Main() override;

private:
    void handleStun(bool scrambled, const sockaddr_in& source);
    void handlePing(const STUNMessage& request, const ZString& username, bool scrambled,
                    const sockaddr_in& from, const ZString& address, const ZString& port);
    void handlePong(const STUNMessage& answer, const ZString& username, bool scrambled,
                    const sockaddr_in& from, const ZString& address, const ZString& port);
    void handleError(const STUNMessage& answer, const sockaddr_in& from, const ZString& address,
                     const ZString& port);
    void handleAudio(const sockaddr_in& source);
    /// A check or answer from the address was refused: whether its lines are logged (see
    /// `RefusedCheckLog`); writes how many were left out before it.
    bool logRefused(const sockaddr_in& from, const ZString& address);
    /// Decodes the frames into the decoded buffer: the bytes decoded.
    int decode(const uint8_t* payload, const Frames& frames);
    /// Drops the call's scrambling (encryption) to plain, once. Without the session mutex held.
    void dropScrambling();
    void dropEncryption();
    /// With the session mutex held: the call becomes established.
    void establish();

    RTP_Packet packet_;
    VandrelSession& session_;
    uint64_t lastCheck_;
    const int payloadType_;
    const VandrelCodec codec_;
    Links links_;
    std::unique_ptr<MPlayer> player_;
    std::atomic<bool> terminate_{false};
    AbortSignal abort_;
    int16_t decoded_[kMaxFrames * kFrameBytes / 2] = {};
    SpeexDecoder speex_;
    std::atomic<int> lastPayloadType_{-1};
    int lastSequence_ = -1;
    std::atomic<bool> mute_{false};
    std::atomic<uint64_t> datagrams_{0};
    RefusedCheckLog refusedLog_;
    /// Of the audio taken; it sets the player's queue target.
    ArrivalJitter jitter_;
    bool scramblingDropped_ = false;
    bool encryptionDropped_ = false;
};
