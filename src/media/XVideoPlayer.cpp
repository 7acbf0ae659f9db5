/*
 * Receives the call's video on its own thread, separates connectivity checks from media by the
 * first two bytes of a datagram, and turns H.263 payloads into images for the output. Checks come
 * first: handleCheck answers requests, learns new peer endpoints and marks answered candidates,
 * and an endpoint that passes is remembered in verified_. handleRtp drops media from endpoints not
 * remembered there, then feeds the reassembly and, once a picture is complete, the decoder.
 * Between reads CheckCandidates expires old answers and elects the current candidate. The
 * candidate tables and the video link are shared with the session and are used under links_.mutex.
 */
#include "XVideoPlayer.h"

#include "VideoOutput.h"

#include "base/ZMutex.h"
#include "base/ZTime.h"
#include "call/PrivateAddress.h"
#include "call/VandrelAnnouncement.h"
#include "call/VandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelSession.h"
#include "call/VandrelVideoLink.h"
#include "net/InetAddress.h"
#include "net/STUNMessage.h"
#include "net/SocketWait.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"

#include <memory>
#include <mutex>
#include <string>
#include <sys/socket.h>

namespace {

/// How long one wait for a datagram lasts: the stop flag is seen at least this often.
constexpr long long kReadWait = 200000;
// Keeps the loop from spinning while reads fail or are not yet allowed.
constexpr uint64_t kReadErrorPause = 20000;
// Two names of 16 bytes each. A shorter USERNAME cannot be split into two full halves, so
// handleCheck ignores it.
constexpr int kUsernameLength = 32;

ZString addressText(const sockaddr_in& from) {
    return ZString(inetaddress::Format(from).c_str());
}

ZString portText(const sockaddr_in& from) {
    return ZString(std::to_string(inetaddress::PortOf(from)).c_str());
}

}  // namespace

// The two callbacks hold a reference to the session, so the session must outlive the player that
// gets these links.
XVideoPlayer::Links XVideoPlayer::LinksOf(VandrelSession& session, const VandrelVideoPayload& payload,
                                          VideoOutput* output) {
    Links links;
    static_cast<VideoSessionLinks&>(links) = VideoSessionLinks::Of(session, payload);
    links.output = output;
    links.mayRead = [&session] { return session.GatheringDone(); };
    links.answered = [&session] { session.MarkVideoRtpReceived(); };
    return links;
}

// The reassembly and the decoder take the connection from links_, so links_ has to be declared
// before them in the class. lastCheck_ starts at the present time, which puts the first election
// one full interval after construction.
XVideoPlayer::XVideoPlayer(Links links)
    : ZThread(kPriorityNormal, "XVideoPlayer"),
      links_(std::move(links)),
      lastCheck_(ZTime::Microseconds()),
      reassembly_(links_.connection),
      decoder_(links_.connection) {
    if (links_.rtp_video_socket != nullptr && links_.rtp_video_socket->Handle() >= 0) {
        const int bytes = kReceiveBufferBytes;
        setsockopt(links_.rtp_video_socket->Handle(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
    // Comes last because Main may run from here on and needs every member built.
    ResumeThread();
}

XVideoPlayer::~XVideoPlayer() {
    ZLog(links_.connection, "~XVideoPlayer() called\n");
    ZLog(links_.connection, "~XVideoPlayer() Trying to stop...\n");
    // The loop looks at the flag once per pass, so the join can last as long as one read wait plus
    // the work on one datagram. Joining here keeps the thread from using members that are being
    // destroyed.
    terminate_.store(true);
    JoinThread();
    ZLog(links_.connection, "~XVideoPlayer() Done.\n");
}

void XVideoPlayer::Main() {
    ZLog(links_.connection, "XVideoPlayer::Main() Initializing video player...\n");
    // Past this test the loop and its helpers use these five pointers without checking them again.
    // The output, the callback and the two functions may be absent and are tested where they are
    // used.
    if (links_.mutex == nullptr || links_.candidates == nullptr || links_.my_video_candidate == nullptr ||
        links_.link == nullptr || links_.rtp_video_socket == nullptr) {
        ZLog(links_.connection, "XVideoPlayer::Main() No session to receive for!\n");
        // Set on each way out of the set-up, whether there is no session, no decoder or success,
        // so that code waiting for it is not left hanging.
        setUpDone_.store(true);
        return;
    }
    int failure = 0;
    // Codec 0 opens the H.263 decoder. Other values are reported as failure -2 through the same
    // callback as a decoder that does not open, and the thread ends without reading.
    if (links_.videoCodec != 0) {
        ZLog(links_.connection, "XVideoPlayer::Main() Unknown decoder type!\n");
        failure = -2;
    } else {
        ZLog(links_.connection, "XVideoPlayer::Main() Configuring H.263 decoder\n");
        failure = decoder_.Open();
    }
    if (failure != 0) {
        if (links_.callback != nullptr) {
            links_.callback->OnVideoError(links_.sessionId, kNoDecoderAvailable, failure);
        }
        setUpDone_.store(true);
        return;
    }
    ZLog(links_.connection, "XVideoPlayer::Main() Main loop started.\n");
    setUpDone_.store(true);

    UDPSTUNSocket& socket = *links_.rtp_video_socket;
    while (!terminate_.load()) {
        CheckCandidates();
        // Until reading is allowed, datagrams stay in the socket for whoever else reads it.
        // Elections go on meanwhile, as CheckCandidates runs first.
        if (links_.mayRead && !links_.mayRead()) {
            SleepMicroseconds(kReadErrorPause);
            continue;
        }
        const int waited = socketwait::WaitReadable(socket.Handle(), kReadWait);
        // A timeout is the normal idle case: the pass ends so that the stop flag and the candidate
        // check get their turn.
        if (waited == 0) {
            continue;
        }
        // A failed wait is treated like a failed read, so both are logged and followed by the
        // pause.
        const int bytes = waited < 0 ? -1 : socket.Read(&packet_);
        if (bytes < 0) {
            ZLog(links_.connection, "XVideoPlayer::Main() Socket read error, bytes_read = %d\n", bytes);
            SleepMicroseconds(kReadErrorPause);
            continue;
        }
        if (bytes > 0) {
            handleDatagram(socket.SourceAddress());
        }
    }
    ZLog(links_.connection, "XVideoPlayer::Main() Main loop terminated.\n");
}

void XVideoPlayer::handleDatagram(const sockaddr_in& from) {
    if (packet_.length < 2) {
        return;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet_.data);
    // STUN messages start with two zero bits and RTP version 2 with the bits 10. A binding request
    // starts 0x00 0x01, giving 1, and goes to the check path; 0x80 0x22 gives 0x8022 and goes to
    // the media path.
    const int word = (bytes[0] << 8) | bytes[1];
    if (word < 0x8000) {
        const STUNMessage message(packet_);
        if (message.IsWellFormed()) {
            handleCheck(message, from);
        }
        return;
    }
    handleRtp(from);
}

// Takes the session mutex itself in each branch. The endpoint is verified after a request meant
// for this call or an answer to one of our checks, but not after an error answer.
void XVideoPlayer::handleCheck(const STUNMessage& message, const sockaddr_in& from) {
    const uint16_t type = message.GetType();
    if (type != STUNMessage::kBindingRequest && type != STUNMessage::kBindingResponse &&
        type != STUNMessage::kBindingErrorResponse) {
        return;
    }
    ZString username(64);
    if (message.GetUsername(&username) != 1 || username.length < kUsernameLength) {
        return;
    }
    // The first 16 bytes name the candidate the check went to, the last 16 the one it came from.
    const ZString my = ZString::First16(username);
    const ZString his = ZString::Last(username, 16);
    const ZString address = addressText(from);
    const ZString port = portText(from);
    const uint64_t now = ZTime::Microseconds();
    ZConnection* log = links_.connection;

    if (type == STUNMessage::kBindingErrorResponse) {
        ZLog(log, "XVideoPlayer::Main() ERROR FROM: %s:%s\nF: %s\nM: %s\nH: %s\n", address.c_str(),
             port.c_str(), VandrelAnnouncement::Redacted(username).c_str(),
             VandrelAnnouncement::Redacted(my).c_str(), VandrelAnnouncement::Redacted(his).c_str());
        // An error answer changes a candidate only if it pairs with a check we sent, so a stray
        // one cannot put a working candidate out of use.
        std::lock_guard<ZMutex> lock(*links_.mutex);
        VandrelCandidate* candidate = nullptr;
        if (answerPairs(message, from, &candidate)) {
            candidate->availability = VandrelCandidate::kAnsweredWithError;
        }
        return;
    }

    if (type == STUNMessage::kBindingRequest) {
        ZLog(log, "XVideoPlayer::Main() PING FROM: %s:%s his = %s, my = %s\n", address.c_str(), port.c_str(),
             VandrelAnnouncement::Redacted(his).c_str(), VandrelAnnouncement::Redacted(my).c_str());
        {
            std::lock_guard<ZMutex> lock(*links_.mutex);
            bool signalled = false;
            // The sender's name must already be in the peer's table. The loop stops at the first
            // match, because several entries may share a name after learning.
            for (int i = 0; i < VandrelCandidateTables::kSlots && !signalled; ++i) {
                const VandrelCandidate* candidate = links_.candidates->HisVideoCandidate(i);
                signalled = candidate != nullptr && candidate->c_username.EqualsNoCase(his.c_str());
            }
            if (!signalled || !my.EqualsNoCase(links_.my_video_candidate->c_username.c_str())) {
                ZLog(log, "XVideoPlayer::Main() PING FROM: %s:%s is not for this call, ignored\n",
                     address.c_str(), port.c_str());
                return;
            }
            // The answer repeats the transaction id and the USERNAME unchanged, which lets the
            // peer match it to its request. It goes to the address the request came from, even if
            // that was never announced.
            STUNMessage answer(STUNMessage::kBindingResponse);
            answer.CopyTransactionId(message);
            answer.AddUsername(username.c_str());
            links_.rtp_video_socket->Reply(&answer, from);
            // The search uses name, address and port together. A known name arriving from a new
            // port, as happens behind NAT, therefore becomes an additional candidate and leaves
            // the announced one as it is.
            if (VandrelCandidate* known = links_.candidates->FindVideoCandidate(his, address, port)) {
                known->heard = true;
            } else {
                learnCandidate(his, address, port, now);
                ZLog(log,
                     "XVideoPlayer::Main() NEW Video Candidate learnt from ICE added: his_username = %s, "
                     "address = "
                     "%s, port = %s\n",
                     VandrelAnnouncement::Redacted(his).c_str(), address.c_str(), port.c_str());
            }
        }
        // Done after the mutex is released, since the verified list belongs to the player and not
        // to the session.
        verify(from);
        return;
    }

    ZLog(log, "XVideoPlayer::Main() PONG FROM: %s:%s\n", address.c_str(), port.c_str());
    {
        std::lock_guard<ZMutex> lock(*links_.mutex);
        VandrelCandidate* candidate = nullptr;
        // Leaving here skips verify, so an answer that pairs with no check of ours does not open
        // the way for media from that endpoint.
        if (!answerPairs(message, from, &candidate)) {
            return;
        }
        // The function is called with the session mutex held, so what it does must be fit to run
        // under that lock.
        if (links_.answered) {
            links_.answered();
        }
        // Both fields are needed: the mark makes the candidate available now, and the time keeps
        // it so, because CheckCandidates withdraws the mark once the answer is too old.
        candidate->availability = VandrelCandidate::kAvailable;
        candidate->last_answer_time = now;
    }
    verify(from);
}

// The caller holds the session mutex. The candidate pointer is written only when the result is
// true, so it must not be used after false.
bool XVideoPlayer::answerPairs(const STUNMessage& answer, const sockaddr_in& from,
                               VandrelCandidate** candidate) {
    // An answer repeats the USERNAME of our check: the peer candidate's name, then our own.
    VandrelCandidate* asked = links_.link->MatchAnswer(answer, from);
    ZString username(64);
    if (asked == nullptr || answer.GetUsername(&username) != 1) {
        ZLog(links_.connection, "XVideoPlayer::Main() Answer to no check of ours, ignored\n");
        return false;
    }
    // The halves are the other way round than in a peer's request. If the peer is A and we are B,
    // our check carries A then B and its answer repeats that, while the peer's own request carries
    // B then A.
    const ZString his = ZString::First16(username);
    const ZString my = ZString::Last(username, 16);
    // Matching the check is not enough: both names must also agree, ignoring case, with our
    // candidate and with the one the check was sent to.
    if (!my.EqualsNoCase(links_.my_video_candidate->c_username.c_str()) ||
        !his.EqualsNoCase(asked->c_username.c_str())) {
        ZLog(links_.connection, "XVideoPlayer::Main() Answer with a foreign USERNAME, ignored\n");
        return false;
    }
    *candidate = asked;
    return true;
}

// Called with the session mutex held, since it adds to the shared table, which takes over
// ownership of the new candidate.
void XVideoPlayer::learnCandidate(const ZString& username, const ZString& address, const ZString& port,
                                  uint64_t now) {
    // A sender in a private address range is entered as a local candidate, others as ice; the
    // address is the one seen on the datagram.
    auto candidate = std::make_unique<VandrelCandidate>("udp", "0", username, kLearntPassword,
                                                        IsPrivateAddress(address) ? "local" : "ice", "0", "0",
                                                        address, port, now);
    candidate->heard = true;
    links_.candidates->AddVideoCandidate(std::move(candidate));
}

void XVideoPlayer::verify(const sockaddr_in& from) {
    if (verified(from)) {
        return;
    }
    // One entry per peer endpoint that ever passed a check; the peer names at most a table of candidates.
    if (verified_.size() >= static_cast<size_t>(2 * VandrelCandidateTables::kSlots)) {
        // The list is full at twice the table size, so the oldest entry makes room. Passing
        // another check does not move an entry back, so age counts from when it was added; an
        // endpoint dropped here must pass a check again before its media is accepted.
        verified_.erase(verified_.begin());
    }
    verified_.push_back(from);
}

bool XVideoPlayer::verified(const sockaddr_in& from) const {
    for (const sockaddr_in& known : verified_) {
        if (inetaddress::SameEndpoint(known, from)) {
            return true;
        }
    }
    return false;
}

// The endpoint must have passed a check first, so well-formed RTP from an unknown address does not
// reach the decoder or the sequence tracking.
void XVideoPlayer::handleRtp(const sockaddr_in& from) {
    if (!packet_.IsWellFormed() || !verified(from)) {
        return;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(packet_.data);
    const int type = ((bytes[0] << 8) | bytes[1]) & 0x0FFF;
    // The high nibble is masked but not shifted, so an ordinary first byte of 0x80 appears in the
    // log as 128.
    const int version = bytes[0] & 0xF0;
    // The second byte holds the marker in its top bit and the type below it: 0xA2 means marker set
    // and type 34.
    const int payloadType = bytes[1] & 0x7F;
    const bool marker = (bytes[1] & 0x80) != 0;
    const int headerSize = packet_.GetHeaderSize();
    const int sequence = packet_.GetSequenceNumber();
    ZConnection* log = links_.connection;
    ZLog(log,
         "XVideoPlayer::Main() type = 0x%04x version = %d, payload_type = %d, header_size = %d, sequence = "
         "%d\n",
         type, version, payloadType, headerSize, sequence);
    // The expected number wraps at 16 bits, so 0 after 65535 is no slip. A gap of ten packets
    // counts as one slip, as does a late or repeated packet; the packet is still processed.
    if (sequence != ((lastSequence_ + 1) & 0xFFFF)) {
        const int slips = slips_.fetch_add(1) + 1;
        ZLog(log, "XVideoPlayer::Main() Slip detected, total slips = %d\n", slips);
    }
    lastSequence_ = sequence;

    uint8_t* payload = bytes + headerSize;
    const int payloadLength = packet_.GetPayloadLength();
    if (payloadType == kReceiverReport) {
        const ZString address = addressText(from);
        const ZString port = portText(from);
        {
            // Only the two assignments need the lock; the texts are built before it so that the
            // session is held up as briefly as possible.
            std::lock_guard<ZMutex> lock(*links_.mutex);
            links_.link->his_video_address = address;
            links_.link->his_video_port = port;
        }
        ZLog(log, "XVideoPlayer::Main() RTCP STATS FROM: %s:%s\n", address.c_str(), port.c_str());
    } else if (payloadType == links_.payloadId) {
        char hex[7 * 3 + 1] = {};
        for (int i = 0; i < 7 && i < payloadLength; ++i) {
            snprintf(hex + 3 * i, 4, i == 0 ? "%02X" : " %02X", payload[i]);
        }
        ZLog(log, "XVideoPlayer::Main::H263() P = %d, marker = %d, data_left = %d, HEX: %s\n",
             payloadLength > 0 ? payload[0] & 0x04 : 0, marker ? 1 : 0, payloadLength, hex);
        // The picture is decoded straight from the reassembly's buffer, so Clear has to follow the
        // decoding. Other results need no action here, as the next packet continues the work.
        if (reassembly_.Add(payload, payloadLength, marker) == H263Reassembly::Result::Complete) {
            DecodeH263Frame(reassembly_.Picture(), reassembly_.Length());
            reassembly_.Clear();
        }
    } else if (payloadType == kH264PayloadId) {
        // The callback runs for the units found in the payload, and this is captured only for the
        // length of the call.
        h264_.Add(payload, payloadLength, marker,
                  [this](const uint8_t* unit, int length) { DecodeH264Frame(unit, length); });
    }
}

void XVideoPlayer::CheckCandidates() {
    const uint64_t now = ZTime::Microseconds();
    // The elapsed time is measured from the last check that ran, so calling this on every pass
    // costs just a clock read in between.
    if (now - lastCheck_ < kCheckInterval) {
        return;
    }
    std::lock_guard<ZMutex> lock(*links_.mutex);
    int total = 0;
    int available = 0;
    for (int i = 0; i < VandrelCandidateTables::kSlots; ++i) {
        VandrelCandidate* candidate = links_.candidates->HisVideoCandidate(i);
        if (candidate == nullptr) {
            continue;
        }
        ++total;
        // A time of 0 means the candidate never answered. Recent answers are merely counted; the
        // others are set back to not answered, which also wipes an earlier error mark.
        if (candidate->last_answer_time != 0 && now - candidate->last_answer_time < kAnswerLifetime) {
            ++available;
        } else {
            candidate->availability = VandrelCandidate::kNotAnswered;
        }
    }
    lastCheck_ = now;
    ZLog(links_.connection, "XVideoPlayer::CheckCandidates() Availability checked: total = %d, avail = %d\n",
         total, available);
    // The election follows the expiry loop, so candidates that have just gone stale are judged by
    // their new state.
    VandrelCandidate* best = links_.candidates->ElectVideoCandidate();
    ZLog(links_.connection, "XVideoPlayer::CheckCandidates() best_video_candidate: %p\n",
         static_cast<void*>(best));
    if (best != nullptr && best != links_.link->current_video_candidate) {
        ZLog(links_.connection, "XVideoPlayer::CheckCandidates() New candidate elected: %s:%s\n",
             best->c_address.c_str(), best->c_port.c_str());
    }
    // Stored even when null, so the link does not keep pointing to a candidate that is no longer
    // electable.
    links_.link->current_video_candidate = best;
}

// Passes a finished picture through decoding, plane checks, size announcement, conversion and
// delivery, and stops at the first step that cannot go on.
void XVideoPlayer::DecodeH263Frame(const uint8_t* bytes, int length) {
    ZConnection* log = links_.connection;
    if (decoder_.Decode(bytes, length) == 0) {
        ZLog(log, "XVideoPlayer:DecodeH263Frame() Picture is not ready\n");
        return;
    }
    // Counts decoded pictures, including those dropped further down; delivered_ counts the ones
    // the output accepted.
    pictures_.fetch_add(1);
    const int missing = decoder_.MissingPlane();
    if (missing >= 0) {
        ZLog(log, "XVideoPlayer:DecodeH263Frame() FUCK! picture->data[%d] pointer is zero!\n", missing);
        return;
    }
    // The picture's own size: a later header may already have announced another one to the decoder.
    H263Decoder::Picture picture;
    if (!decoder_.LastPicture(&picture)) {
        ZLog(log, "XVideoPlayer:DecodeH263Frame() Picture does not fill its planes, dropped\n");
        return;
    }
    const int width = picture.width;
    const int height = picture.height;
    if (width * height != pictureWidth_ * pictureHeight_) {
        ZLog(log, "XVideoPlayer:DecodeH263Frame() New frame size: %dx%d\n", width, height);
    }
    pictureWidth_ = width;
    pictureHeight_ = height;
    // The size is announced before the test for a sink, so an output without a view still learns
    // it.
    if (links_.output != nullptr) {
        links_.output->PublishSize(width, height);
    }
    // No view: the picture is decoded and counted, not converted.
    if (links_.output == nullptr || !links_.output->HasSink()) {
        ZLog(log, "XVideoPlayer:DecodeH263Frame() VandrelVideoOutputHWND is NULL!\n");
        return;
    }
    // Two images take turns, so converting the next picture does not write into the one just
    // handed to the output.
    QImage& image = images_[nextImage_];
    if (!ConvertYuv420(picture.planes, 0, 0, width, height, &image)) {
        return;
    }
    // The index flips between 0 and 1 only after a delivery. If the output refuses the image, the
    // same buffer is reused for the next picture.
    if (links_.output->Deliver(image)) {
        nextImage_ = 1 - nextImage_;
        delivered_.fetch_add(1);
        ZLog(log, "XVideoPlayer:DecodeH263Frame() Picture is ready!\n");
    }
}

void XVideoPlayer::DecodeH264Frame(const uint8_t* bytes, int length) {
    (void)bytes;
    (void)length;
    ZLog(links_.connection, "XVideoPlayer::DecodeH264Frame() H264 frame not supported!\n");
}
