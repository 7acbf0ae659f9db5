/*
 * Runs the receiving loop of an audio call. Each turn first makes the candidate check if it is
 * due, then waits for a datagram and sorts it by the top four bits of its first byte into
 * connectivity checks and audio. Accepted checks and answers mark their source as verified in the
 * audio link; audio from other sources is dropped, and the rest passes through decryption and
 * decoding into the player's queue. The session mutex guards the candidates and the link, while
 * the packet, the decoder and the fallback flags have no lock, so reading and handling must stay
 * on one thread.
 */
#include "XPlayer.h"

#include "AesContextPair.h"
#include "AudioTrace.h"
#include "EchoCanceller.h"
#include "G711.h"
#include "XRecorder.h"

#include "base/SaturatingAdd.h"
#include "base/ZMutex.h"
#include "call/PrivateAddress.h"
#include "call/VandrelAnnouncement.h"
#include "call/VandrelCallback.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "net/InetAddress.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"
#include "net/SocketWait.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"

#include <cerrno>
#include <climits>
#include <mutex>

namespace {

// In a check that arrives, the first 16 characters name this side and the last 16 the peer.
constexpr int kUserNameHalf = 16;

/// The frame sizes of one 20 ms Speex narrowband frame, and the frame counts a packet may carry.
constexpr int kSpeexFrameBytes[] = {6, 10, 15, 20, 28, 38, 46};
// No count may exceed kMaxFrames: decode writes 160 samples per frame into decoded_, which holds
// 10 * 160 = 1600.
constexpr int kSpeexFrameCounts[] = {1, 2, 3, 7, 10};

ZString redacted(const ZString& name) {
    return VandrelAnnouncement::Redacted(name);
}

/// A user name pair with both halves cut to their prefix, for the log.
ZString redactedPair(const ZString& username) {
    ZString text = redacted(ZString::First16(username));
    text.Append(redacted(ZString::Last(username, kUserNameHalf)));
    return text;
}

bool sameText(const ZString& a, const ZString& b) {
    return CompareNoCase(a.c_str(), b.c_str()) == 0;
}

}  // namespace

// The payload length alone decides the layout. For Speex the first matching product in table order
// wins, so the order of both tables is part of the result: 76 bytes give {38, 2}. A length that
// fits nothing gives {0, 0}, which makes decode do nothing.
XPlayer::Frames XPlayer::FramesOf(VandrelCodec codec, int payloadBytes) {
    switch (codec) {
        case VandrelCodec::Speex:
            for (int bytes : kSpeexFrameBytes) {
                for (int count : kSpeexFrameCounts) {
                    if (bytes * count == payloadBytes) {
                        return {bytes, count};
                    }
                }
            }
            return {};
        case VandrelCodec::PCMU:
            return payloadBytes == 160 || payloadBytes == 320 || payloadBytes == 480
                       ? Frames{160, payloadBytes / 160}
                       : Frames{};
        case VandrelCodec::PCMX:
            // One frame, then padding that is not read.
            return payloadBytes >= 160 ? Frames{160, 1} : Frames{};
        // Bytes past the 800th are not read, so a payload of 1000 bytes still gives {160, 5}.
        case VandrelCodec::PCMY:
            return payloadBytes >= 800 ? Frames{160, 5} : Frames{};
        default:
            return {};
    }
}

XPlayer::XPlayer(VandrelSession& session, const VandrelPayload& payload, const Links& links)
    : ZThread(kPriorityTimeCritical, "ZThread"),
      session_(session),
      lastCheck_(session.Context().Clock().Now()),
      payloadType_(payload.id_number),
      codec_(payload.codec),
      links_(links),
      player_(std::make_unique<MPlayer>(links.devices)) {
    // Started in the body, after the member initialisers, because Main uses the abort signal and
    // the player. lastCheck_ begins at the construction time, so the first candidate check comes a
    // full interval later.
    ResumeThread();
    ZLog(session_.Context().Connection(), "XPlayer constructed\n");
}

XPlayer::~XPlayer() {
    // The order matters. The flag goes first, so that a loop woken by the signal finds it set; the
    // signal ends either of the two waits in Main; and player_ may go only after the join, since
    // handleAudio writes into it from the thread.
    terminate_.store(true);
    abort_.Raise();
    JoinThread();
    player_.reset();
    ZLog(session_.Context().Connection(), "~XPlayer() Decoder destructed\n");
}

// The socket is fetched once, so without one at the start the loop ends before its first turn. The
// limit on the wait brings CheckCandidates round even when nothing arrives; a check that falls due
// during a wait is late by at most about that limit.
void XPlayer::Main() {
    ZConnection* connection = session_.Context().Connection();
    UDPSTUNSocket* socket = session_.Socket();
    while (!terminate_.load() && socket != nullptr) {
        CheckCandidates();
        // Until the session has asked its servers, their answers on this socket are the session's to read.
        if (!session_.GatheringDone()) {
            // Waits on the abort signal alone, so datagrams stay unread in the socket while the
            // destructor can still cut the pause short.
            socketwait::WaitReadable(abort_.Fd(), 50000);
            continue;
        }
        const int ready = socketwait::WaitReadable(socket->Handle(), kWaitMicroseconds, &abort_);
        if (ready == socketwait::kAborted) {
            break;
        }
        if (ready > 0) {
            ReadPacket(0);
        } else if (ready == 0) {
            ZLog(connection, "XPlaye::Main() select() timeout\n");
        } else if (errno != EINTR) {
            ZLog(connection, "XPlayer::Main select() error = %d\n", errno);
        }
    }
    ZLog(connection, "XPlayer::Main() loop terminated\n");
}

int XPlayer::ReadPacket(int socketIndex) {
    ZConnection* connection = session_.Context().Connection();
    UDPSTUNSocket* socket = session_.Socket();
    if (socketIndex != 0 || socket == nullptr) {
        return -1;
    }
    const int got = socket->Read(&packet_);
    if (got == 0) {
        ZLog(connection, "XPlayer() no data read on rtp_socket\n");
        return 0;
    }
    if (got < 0) {
        ZLog(connection, "XPlayer() rtp_socket read error!\n");
        return -1;
    }
    const sockaddr_in source = socket->SourceAddress();
    // 0x0 is a plain STUN message and 0x3 a scrambled one; the rest goes to handleAudio, which
    // takes 0x8 for plain RTP and 0x4 for encrypted. A first byte of 0x80 gives 8, one of 0x01
    // gives 0. The byte was really received, since empty reads have returned above.
    const int kind = static_cast<uint8_t>(packet_.data[0]) >> 4;
    if (kind == 0x0 || kind == 0x3) {
        handleStun(kind == 0x3, source);
    } else {
        handleAudio(source);
    }
    // Counted after the handling, so whoever sees the new count knows this datagram's effects are
    // done.
    datagrams_.fetch_add(1);
    return 0;
}

void XPlayer::handleStun(bool scrambled, const sockaddr_in& source) {
    if (scrambled) {
        // Done in place before the STUNMessage is built, so that parsing sees plain bytes. The
        // flag is passed on because an answer goes back in the form its check came in.
        UnscrambleDatagram(packet_.data, packet_.length);
    }
    const STUNMessage message(packet_);
    if (!message.IsWellFormed()) {
        return;
    }
    ZString address;
    ZString port;
    session_.Socket()->GetSourceAddress(&address, &port);
    ZString username(STUNMessage::kCapacity);
    const bool named = message.GetUsername(&username) != 0;
    switch (message.GetType()) {
        case STUNMessage::kBindingRequest:
            if (named) {
                handlePing(message, username, scrambled, source, address, port);
            }
            break;
        case STUNMessage::kBindingResponse:
            if (named) {
                handlePong(message, username, scrambled, source, address, port);
            }
            break;
        case STUNMessage::kBindingErrorResponse:
            // An error needs no user name: matching it to a check that was sent decides alone.
            handleError(message, source, address, port);
            break;
        default:
            break;
    }
}

// The answer repeats the check's transaction id and name pair, and Verify then opens the source
// for handleAudio. Deciding, answering and updating the tables share one lock, so the candidates
// cannot change between the decision and what follows from it.
void XPlayer::handlePing(const STUNMessage& request, const ZString& username, bool scrambled,
                         const sockaddr_in& from, const ZString& address, const ZString& port) {
    ZConnection* connection = session_.Context().Connection();
    const ZString my = ZString::First16(username);
    const ZString his = ZString::Last(username, kUserNameHalf);
    bool accepted = false;
    bool learnt = false;
    {
        std::lock_guard<ZMutex> lock(session_.Mutex());
        VandrelMYCandidate* mine = session_.MyCandidate();
        VandrelCandidateTables& tables = session_.Candidates();
        bool signalled = false;
        for (int i = 0; i < VandrelCandidateTables::kSlots && !signalled; ++i) {
            const VandrelCandidate* candidate = tables.HisCandidate(i);
            signalled = candidate != nullptr && sameText(candidate->c_username, his);
        }
        accepted = mine != nullptr && sameText(mine->c_username, my) && signalled;
        if (accepted) {
            VandrelAudioLink& link = session_.AudioLink();
            AddSaturating(link.ping_received, int64_t{1});
            STUNMessage answer(STUNMessage::kBindingResponse);
            answer.CopyTransactionId(request);
            answer.AddUsername(username.c_str());
            if (scrambled) {
                ScrambleDatagram(answer.data, answer.length);
            }
            session_.Socket()->Reply(&answer, from);
            link.Verify(from);
            if (VandrelCandidate* known = tables.FindCandidateByAddress(address, port)) {
                known->heard = true;
            } else {
                const char* type = IsPrivateAddress(address) ? "local" : "ice";
                // A learnt candidate takes the name just found in the table, so it adds an address
                // but no new name that later checks could carry.
                auto candidate =
                    std::make_unique<VandrelCandidate>("udp", "0", his, kLearntPassword, type, "0", "0",
                                                       address, port, session_.Context().Clock().Now());
                candidate->heard = true;
                tables.AddCandidate(std::move(candidate));
                learnt = true;
            }
        }
    }
    // The lines come after the session mutex, once it is known whether the check was this call's.
    if (!accepted && !logRefused(from, address)) {
        return;
    }
    ZLog(connection, "XPlayer() PING FROM[%d]: %s:%s his = %s, my = %s\n", 0, address.c_str(), port.c_str(),
         redacted(his).c_str(), redacted(my).c_str());
    if (!accepted) {
        ZLog(connection, "XPlayer() PING refused, not this call's user names: %s:%s\n", address.c_str(),
             port.c_str());
        return;
    }
    if (learnt) {
        ZLog(connection, "NEW Candidate learnt from ICE PING: his_username = %s , addr = %s:%s\n",
             redacted(his).c_str(), address.c_str(), port.c_str());
    }
    // Reached only by accepted checks, so a refused plain one leaves the scrambling as it is. The
    // session mutex has been released by now, as dropScrambling requires.
    if (!scrambled) {
        dropScrambling();
    }
}

// Match finds the candidate whose check is being answered and hands back the name pair that check
// carried, which must equal the answer's. An accepted answer is what CheckCandidates later relies
// on: it makes the candidate available and renews both its last_answer_time and the own
// candidate's answered_time.
void XPlayer::handlePong(const STUNMessage& answer, const ZString& username, bool scrambled,
                         const sockaddr_in& from, const ZString& address, const ZString& port) {
    ZConnection* connection = session_.Context().Connection();
    const uint64_t now = session_.Context().Clock().Now();
    bool accepted = false;
    ZString mineName;
    {
        std::lock_guard<ZMutex> lock(session_.Mutex());
        VandrelAudioLink& link = session_.AudioLink();
        VandrelMYCandidate* mine = session_.MyCandidate();
        ZString sent;
        VandrelCandidate* candidate = link.checks.Match(answer, from, now, &sent);
        if (mine != nullptr) {
            // Copied under the mutex, because the log line that shows it is written after the
            // release.
            mineName = mine->c_username;
        }
        accepted = candidate != nullptr && mine != nullptr && sameText(sent, username);
        if (accepted) {
            link.CountPong(address.c_str(), port.c_str());
            AddSaturating(link.pong_received, int64_t{1});
            session_.MarkRtpReceived();
            candidate->availability = VandrelCandidate::kAvailable;
            candidate->last_answer_time = now;
            mine->answer_state = 1;
            mine->answered_time = now;
            link.Verify(from);
        }
    }
    if (!accepted && !logRefused(from, address)) {
        return;
    }
    ZLog(connection, "XPlayer() PONG FROM[%d]: %s:%s %s\n", 0, address.c_str(), port.c_str(),
         redactedPair(username).c_str());
    if (!accepted) {
        ZLog(connection, "PONG unknown username: his_username = %s, my_username = %s, addr = %s:%s\n",
             redacted(ZString::Last(username, kUserNameHalf)).c_str(),
             mineName.length > 0 ? redacted(mineName).c_str() : "", address.c_str(), port.c_str());
        return;
    }
    if (!scrambled) {
        dropScrambling();
    }
}

// The candidate is marked but its last_answer_time stays, so an error does not prolong its life.
// If it is the current one, the next candidate check that is due finds it no longer kAvailable and
// elects again, unless a good answer comes first.
void XPlayer::handleError(const STUNMessage& answer, const sockaddr_in& from, const ZString& address,
                          const ZString& port) {
    bool matched = false;
    {
        std::lock_guard<ZMutex> lock(session_.Mutex());
        VandrelCandidate* candidate =
            session_.AudioLink().checks.Match(answer, from, session_.Context().Clock().Now(), nullptr);
        if (candidate != nullptr) {
            candidate->availability = VandrelCandidate::kAnsweredWithError;
            matched = true;
        }
    }
    if (matched || logRefused(from, address)) {
        ZLog(session_.Context().Connection(), "XPlayer() ERROR FROM: %s:%s\n", address.c_str(), port.c_str());
    }
}

// The limit goes by IP address without the port, so a host that changes ports keeps one allowance.
// The count of skipped lines is written before the line the caller is then allowed to write.
bool XPlayer::logRefused(const sockaddr_in& from, const ZString& address) {
    const RefusedCheckLog::Verdict verdict =
        refusedLog_.Refused(from.sin_addr.s_addr, session_.Context().Clock().Now());
    if (verdict.log && verdict.skipped > 0) {
        ZLog(session_.Context().Connection(), "XPlayer() %lld refused checks from %s were not logged\n",
             static_cast<long long>(verdict.skipped), address.c_str());
    }
    return verdict.log;
}

// Takes the session mutex twice, first to judge the source and later to update the counters.
// Decryption, decoding and dropEncryption lie between the two, so the slow work holds up no other
// thread and the options are lowered without the mutex.
void XPlayer::handleAudio(const sockaddr_in& source) {
    if (!packet_.IsWellFormed()) {
        return;
    }
    const int kind = static_cast<uint8_t>(packet_.data[0]) >> 4;
    bool plainFromElected = false;
    {
        std::lock_guard<ZMutex> lock(session_.Mutex());
        VandrelAudioLink& link = session_.AudioLink();
        if (!link.IsVerified(source)) {
            return;
        }
        // Only noted here and acted on after the mutex is released. Plain RTP from a verified
        // source that is not the elected candidate is still played but leaves the encryption
        // option alone.
        if (kind == 0x8 && link.current_candidate != nullptr) {
            sockaddr_in elected{};
            plainFromElected = link.current_candidate->GetDestination(true, &elected) &&
                               inetaddress::SameEndpoint(elected, source);
        }
    }
    if (kind == 0x4 && (links_.keys == nullptr || !packet_.Decrypt(*links_.keys))) {
        return;
    }
    if (plainFromElected) {
        dropEncryption();
    }
    const int pt = static_cast<uint8_t>(packet_.data[1]) & 0x7F;
    // Another payload type or an unfit length gives zero frames: nothing is played or added to
    // voice_received, yet the payload type and the sequence number are still recorded below.
    const Frames frames = pt == payloadType_ ? FramesOf(codec_, packet_.GetPayloadLength()) : Frames{};
    const int decoded =
        decode(reinterpret_cast<const uint8_t*>(packet_.data) + packet_.GetHeaderSize(), frames);
    // Mute skips only the write. Decoding goes on because Speex carries state from one frame to
    // the next.
    if (decoded > 0 && !mute_.load()) {
        player_->Write(reinterpret_cast<const char*>(decoded_), decoded);
    }
    uint32_t timestamp = 0;
    const bool stamped = packet_.GetTimestamp(&timestamp);
    if (decoded > 0 && stamped) {
        jitter_.Arrived(session_.Context().Clock().Now(), timestamp);
        player_->SetArrivalJitter(jitter_.Microseconds());
    }
    lastPayloadType_.store(pt);
    const int sequence = packet_.GetSequenceNumber();
    if (links_.devices.trace != nullptr && decoded > 0) {
        links_.devices.trace->AudioQueued(static_cast<uint16_t>(sequence), timestamp, decoded);
    }
    std::lock_guard<ZMutex> lock(session_.Mutex());
    VandrelAudioLink& link = session_.AudioLink();
    AddSaturating(link.voice_received, int64_t{frames.count});
    // The first packet starts the count: a stream need not begin at sequence 0. Sequences are 0..65535,
    // so one gap is at most 65,534; the sum is the peer's to drive and saturates.
    if (lastSequence_ >= 0 && sequence - lastSequence_ > 1) {
        // After sequence 100, a packet with 104 adds 104 - 100 - 1 = 3. A repeated or late packet
        // and the wrap from 65535 to 0 give a difference of 0 or less and add nothing.
        AddSaturating(link.voice_packet_loss, int64_t{sequence - lastSequence_ - 1});
    }
    lastSequence_ = sequence;
}

// Each frame fills 160 samples, whatever its coded size. A PCMU payload of 480 bytes comes as
// {160, 3}: it is read at bytes 0, 160 and 320, written at samples 0, 160 and 320, and returns 3 *
// 320 = 960 bytes. Codecs other than Speex are decoded as u-law.
int XPlayer::decode(const uint8_t* payload, const Frames& frames) {
    int16_t* out = decoded_;
    for (int i = 0; i < frames.count; ++i, out += kFrameBytes / 2) {
        const uint8_t* frame = payload + i * frames.bytes;
        if (codec_ == VandrelCodec::Speex) {
            speex_.Decode(frame, frames.bytes, out);
        } else {
            // Set anew for each frame, since the decoder gets it by pointer.
            int capacity = kFrameBytes;
            UlawToLinear(&capacity, frame, frames.bytes, out);
        }
    }
    return frames.count * kFrameBytes;
}

// The flag spares a LowerOptions call for every further plain check. Scrambling is the first of
// the three options, encryption the second.
void XPlayer::dropScrambling() {
    if (scramblingDropped_) {
        return;
    }
    scramblingDropped_ = true;
    session_.LowerOptions({1, INT_MAX, INT_MAX});
}

void XPlayer::dropEncryption() {
    if (encryptionDropped_) {
        return;
    }
    encryptionDropped_ = true;
    session_.LowerOptions({INT_MAX, 1, INT_MAX});
}

// An answer counts for less than five seconds: one at 7,000,000 still holds at 11,900,000 but has
// expired at 12,000,000, for the own candidate and the peer's alike. A candidate still within that
// time keeps the availability its last answer gave it, which may be an error.
void XPlayer::CheckCandidates() {
    VandrelContext& context = session_.Context();
    ZConnection* connection = context.Connection();
    const uint64_t now = context.Clock().Now();
    if (now - lastCheck_ < kCheckInterval) {
        return;
    }
    std::lock_guard<ZMutex> lock(session_.Mutex());
    ZLog(connection, "XPlayer::CheckCandidates\n");
    VandrelMYCandidate* mine = session_.MyCandidate();
    int liveOwn = 1;
    if (mine != nullptr && now - mine->answered_time >= kAnswerLifetime) {
        mine->answer_state = 2;
        liveOwn = 0;
        ZLog(connection, "XPlayer::CheckCandidates:: MYCANDIDATE[%d] expired, dt=%lld\n", 0,
             static_cast<long long>(now - mine->answered_time));
    }
    VandrelCandidateTables& tables = session_.Candidates();
    const int count = tables.CountCandidates();
    int available = 0;
    for (int i = 0; i < count; ++i) {
        VandrelCandidate* candidate = tables.HisCandidate(i);
        if (candidate == nullptr) {
            continue;
        }
        if (now - candidate->last_answer_time < kAnswerLifetime) {
            ++available;
        } else {
            candidate->availability = VandrelCandidate::kNotAnswered;
        }
    }
    lastCheck_ = now;
    VandrelAudioLink& link = session_.AudioLink();
    const VandrelCandidate* current = link.current_candidate;
    ZLog(connection,
         "Availability checked: total = %d, avail = %d, mycandidates = %d, ping_sent = %lld, ping_received = "
         "%lld, pong_received = %lld, voice_sent = %lld, voice_received = %lld, current_candidate=%s:%s, "
         "pong_stat: %s, my_payload_type=%d, his_payload_type=%d, xrecoder_write_time=%lld, "
         "voice_packet_loss=%lld, originate_socket_index=%d\n",
         count, available, liveOwn, static_cast<long long>(link.ping_sent),
         static_cast<long long>(link.ping_received), static_cast<long long>(link.pong_received),
         static_cast<long long>(link.voice_sent), static_cast<long long>(link.voice_received),
         current != nullptr ? current->c_address.c_str() : "0", current != nullptr ? current->c_port.c_str() : "0",
         link.FormatPongStats().c_str(), links_.recorder != nullptr ? links_.recorder->PayloadType() : -1,
         lastPayloadType_.load(), static_cast<long long>(link.xrecoder_write_time),
         static_cast<long long>(link.voice_packet_loss), link.originate_socket_index);
    // Must follow the line that prints the counters, and stands before the early return so that
    // they are also cleared while the current candidate works.
    link.ClearCounters();
    // A current candidate that still answers is kept without an election, so audio does not move
    // between working addresses.
    if (current != nullptr && current->availability == VandrelCandidate::kAvailable) {
        return;
    }
    VandrelCandidate* elected = tables.ElectCandidate();
    if (elected != nullptr) {
        if (elected != current) {
            ZLog(connection, "New candidate elected: %s:%s\n", elected->c_address.c_str(),
                 elected->c_port.c_str());
        }
        establish();
    }
    // Null when nobody could be elected, which leaves the call without a current candidate until a
    // later check. The callback inside establish runs before this assignment, so at that moment
    // the link still holds the former candidate.
    link.current_candidate = elected;
}

// When Established returns false, neither the queues nor the callback are touched. Otherwise the
// playout queue, the canceller's far end and the capture queue are emptied before the callback, so
// that sound from before the call was established is neither played nor sent once the application
// is told.
void XPlayer::establish() {
    if (!session_.Established()) {
        return;
    }
    const bool outgoing = session_.State() == VandrelSession::kStateOutgoingEstablished;
    ZLog(session_.Context().Connection(),
         outgoing ? "State: OutgoingEstablished\n" : "State: IncomingEstablished\n");
    player_->ClearQueue();
    if (links_.devices.trace != nullptr) {
        links_.devices.trace->PlayoutCleared();
    }
    if (links_.aec != nullptr) {
        links_.aec->ResetFarEnd();
    }
    if (links_.recorder != nullptr) {
        links_.recorder->Recorder().ClearQueue();
    }
    // The callback runs on this thread under the session mutex, so it must not wait for another
    // thread that needs that mutex; reception stands still until it returns.
    VandrelCallback* callback = session_.Callback();
    if (callback == nullptr) {
        return;
    }
    if (outgoing) {
        callback->OnOutgoingEstablished(session_.SessionId(), session_.PeerJid());
    } else {
        callback->OnIncomingEstablished(session_.SessionId(), session_.PeerJid());
    }
}
