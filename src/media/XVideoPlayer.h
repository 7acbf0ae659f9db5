#pragma once

#include "H263Decoder.h"
#include "H263Reassembly.h"
#include "H264Depacketizer.h"
#include "RTP_Packet.h"
#include "VideoSessionLinks.h"

#include "base/ZString.h"
#include "call/ZThread.h"

#include <QImage>

#include <atomic>
#include <cstdint>
#include <functional>
#include <netinet/in.h>
#include <vector>

class UDPSTUNSocket;
class STUNMessage;
class VandrelCallback;
class VandrelCandidate;
class VandrelCandidateTables;
class VandrelMYCandidate;
class VandrelSession;
class VandrelVideoLink;
class VandrelVideoPayload;
class VideoOutput;
class ZConnection;
class ZMutex;

/// The receiving side of a video call: a thread that reads the session's video socket, answers and
/// weighs the connectivity checks that arrive there, elects the video candidate once a second, learns
/// where the peer wants its picture-loss requests, and rebuilds the H.263 pictures of the RTP packets,
/// decodes them, converts them to 32-bit RGB and hands them to the view's `VideoOutput`.
///
/// Who is heard: a check (PING) counts only when its USERNAME pairs the own video candidate's user name
/// (first 16 bytes) with a user name the peer signalled for this call (last 16); an answer (PONG or error)
/// only when it repeats a check the send thread recorded in the link, from where that check went, with the
/// same pair. RTP and RTCP count only from an address and port that passed such a check; only a receiver
/// report from there may become the destination of the send thread's picture-loss requests.
///
/// Set-up failures go to `VandrelCallback::OnVideoError` (NoDecoderAvailable 9 with -2 for an H.264 call,
/// else the codes of `H263Decoder::Open`) and end the thread.
///
/// Ownership: the session owns the player; everything in `Links` belongs to the session, the engine or
/// the application and outlives it. Thread: made and deleted by the session's owner; `Main` runs on its
/// own thread and touches the candidates and the link only under the session mutex.
class XVideoPlayer : public ZThread {
public:
    static constexpr int kNoDecoderAvailable = 9;
    static constexpr int kReceiveBufferBytes = 81920;
    static constexpr uint64_t kCheckInterval = 1000000;
    static constexpr uint64_t kAnswerLifetime = 5000000;
    static constexpr int kH264PayloadId = 97;
    static constexpr int kReceiverReport = 0xC9 & 0x7F;
    /// The password the engine gives the candidates it learns from the peer's checks.
    static constexpr const char* kLearntPassword = "TBJSUB-PNNV-TMO";

    /// What the player uses of its session and engine. The mutex, the candidates, the own video candidate,
    /// the link and the video socket are required: without them the thread ends at once.
    struct Links : VideoSessionLinks {
        /// Where the pictures go; null: decoded and counted only.
        VideoOutput* output = nullptr;
        /// Whether the socket may be read (the session's thread reads it while it gathers); null: always.
        std::function<bool()> mayRead;
        /// Called, under the session mutex, for each answer that counts.
        std::function<void()> answered;
    };

    /// The links of a video session for the payload the call chose (see `VideoSessionLinks::Of`) and the
    /// view's output (may be null).
    static Links LinksOf(VandrelSession& session, const VandrelVideoPayload& payload, VideoOutput* output);

    /// Enlarges the video socket's receive buffer and starts the thread.
    explicit XVideoPlayer(Links links);
    /// Stops the thread (it ends within one read wait) and frees everything.
    ~XVideoPlayer() override;

    /// Pictures decoded, and handed to a sink, so far.
    int Pictures() const { return pictures_.load(); }
    int Delivered() const { return delivered_.load(); }
    /// Sequence slips seen so far.
    int Slips() const { return slips_.load(); }
    /// True once the thread has finished its set-up (whether it failed or not).
    bool SetUpDone() const { return setUpDone_.load(); }

protected:
    void Main() override;

    /// Once a second: the candidates answered within 5 s stay available, the others become unanswered,
    /// and the video candidate is elected.
    void CheckCandidates();
    /// Decodes one rebuilt picture and hands it to the output.
    void DecodeH263Frame(const uint8_t* bytes, int length);
    void DecodeH264Frame(const uint8_t* bytes, int length);

private:
    void handleDatagram(const sockaddr_in& from);
    void handleCheck(const STUNMessage& message, const sockaddr_in& from);
    void handleRtp(const sockaddr_in& from);
    bool answerPairs(const STUNMessage& answer, const sockaddr_in& from, VandrelCandidate** candidate);
    void learnCandidate(const ZString& username, const ZString& address, const ZString& port, uint64_t now);
    void verify(const sockaddr_in& from);
    bool verified(const sockaddr_in& from) const;

    Links links_;
    std::atomic<bool> terminate_{false};
    uint64_t lastCheck_;
    int lastSequence_ = 0;
    std::atomic<int> slips_{0};
    RTP_Packet packet_;
    H263Reassembly reassembly_;
    H264Depacketizer h264_;
    H263Decoder decoder_;
    int pictureWidth_ = 0;
    int pictureHeight_ = 0;
    /// Two pictures used in turn: the view holds the one handed over last while the next is written.
    QImage images_[2];
    int nextImage_ = 0;
    /// The peer endpoints that passed a check (the send thread's answered or the peer's paired).
    std::vector<sockaddr_in> verified_;
    std::atomic<int> pictures_{0};
    std::atomic<int> delivered_{0};
    std::atomic<bool> setUpDone_{false};
};
