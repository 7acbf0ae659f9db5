/*
 * Runs the sending half of an audio call as one loop: probe the peer's candidates, then build and
 * send at most one packet per pass. A round drains the capture queue into blocks_, lets
 * detectSilence update the silence count, has encode write the payload behind the header in
 * packet_, and has send stamp, encrypt and write it. The round works under the session mutex and
 * leaves its findings in a RoundLog, which Main turns into log lines afterwards. Its return value
 * tells Main whether to wait for a candidate, wait for the next captured block, or go round again
 * at once.
 */
#include "XRecorder.h"

#include "AudioLevel.h"
#include "AudioTrace.h"
#include "G711.h"

#include "base/Random.h"
#include "base/SaturatingAdd.h"
#include "base/ZTime.h"
#include "call/VandrelAnnouncement.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"
#include "net/SocketWait.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// The result must not exceed 10, because blocks_ has room for ten blocks of 160 samples. At 20 ms
// a block, 10 makes a packet of 200 ms and 5 one of 100 ms.
int blocksPerPacketOf(VandrelCodec codec) {
    switch (codec) {
        case VandrelCodec::Speex:
            return 10;
        case VandrelCodec::PCMY:
            return 5;
        default:
            return 1;
    }
}

// Both waits are in microseconds. Main tells them apart by value, so they must differ: the second
// selects the wait on the capture queue, other positive values the plain interruptible sleep.
constexpr int kNoCandidateWait = 100000;
constexpr int kNoBlocksWait = 20000;

}  // namespace

XRecorder::XRecorder(VandrelSession& session, const VandrelPayload& payload, const WaveDeviceContext& devices,
                     AesContextPair* keys, bool mute)
    : ZThread(kPriorityTimeCritical, "ZThread"),
      session_(session),
      payloadType_(payload.id_number),
      codec_(payload.codec),
      blocksPerPacket_(blocksPerPacketOf(payload.codec)),
      keys_(keys),
      trace_(devices.trace),
      mute_(mute) {
    if (UDPSTUNSocket* socket = session_.Socket()) {
        const int sendBuffer = codec_ == VandrelCodec::Speex ? 4096 : 8192;
        setsockopt(socket->Handle(), SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        const int tos = kTypeOfService;
        setsockopt(socket->Handle(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    }
    // The loop uses recorder_ without a null check, so it has to exist before Start lets the
    // thread run.
    recorder_ = std::make_unique<MRecorder>(devices);
    ZLog(session_.Context().Connection(), "XRecorder constructed\n");
}

XRecorder::~XRecorder() {
    // The flag is set before the signal, so a loop woken by it already sees that it must end. The
    // join comes before the recorder is released because Main and round still use it until the
    // thread is gone.
    terminate_.store(true);
    abort_.Raise();
    JoinThread();
    recorder_.reset();
    ZLog(session_.Context().Connection(), "~XRecorder() Encoder destructed\n");
}

void XRecorder::Main() {
    ZConnection* connection = session_.Context().Connection();
    while (!terminate_.load()) {
        PingCandidates();
        // One copy of the options serves the whole round, so the first header byte and the
        // decision to encrypt cannot disagree when the mode changes in between.
        const VandrelCallOptions options = session_.Options();
        RoundLog log;
        const int wait = round(options, &log);
        // Writes one line per suppressed block, so a held-back Speex packet gives ten lines.
        for (int i = 0; i < log.suppressed; ++i) {
            ZLog(connection, "XRecorder::Main() Silence/mute is going on: %d, level = %d, mute = %d\n",
                 log.silentBlocks, recorder_->Level(), mute_.load() ? 1 : 0);
        }
        if (log.codecProblem >= 0) {
            ZLog(connection, "Codec problem ? Len = %d, k = %d\n", 0, log.codecProblem);
        }
        if (log.notAnswered) {
            ZLog(connection, "XRecorder::Main() voice socket not found!\n");
        }
        if (log.sent && trace_ != nullptr) {
            trace_->AudioSent(log.sequence, log.timestamp, log.backlogBytes);
        }
        if (wait == kNoBlocksWait) {
            // The next block wakes the loop as soon as it is captured: a fixed wait that ends just before
            // it would hold it a whole block, letting the sending slide against the capture pace.
            recorder_->WaitForBlock(wait, abort_);
        } else if (wait > 0) {
            // The abort descriptor serves as a sleep that the destructor can cut short. A wait of
            // 0 skips both branches, so queued packets are worked off without a pause.
            socketwait::WaitReadable(abort_.Fd(), wait);
        }
    }
    ZLog(connection, "XRecorder::Main() loop terminated\n");
}

int XRecorder::round(const VandrelCallOptions& options, RoundLog* log) {
    std::lock_guard<ZMutex> lock(session_.Mutex());
    // Returning here leaves the capture queue and the timestamp untouched. It also guarantees send
    // a candidate that is not null.
    if (session_.AudioLink().current_candidate == nullptr) {
        waitedForCandidate_ = true;
        return kNoCandidateWait;
    }
    if (waitedForCandidate_) {
        // Capture went on while this loop waited for a candidate (after the establishment emptied the
        // queue, or since every candidate expired). Sent back to back, that backlog would stand in the
        // peer's playback queue for the rest of the call, since the peer plays one block every 20 ms as we
        // send one; so the stream starts from the newest packet's worth.
        waitedForCandidate_ = false;
        recorder_->KeepNewestInQueue(blocksPerPacket_ * kBlockBytes);
    }
    // The low four bits are kept and the high four rewritten each round, since the mode may change
    // during the call: 0x80 becomes 0x40 in mode 2 and goes back when the mode does.
    packet_.data[0] =
        static_cast<char>((packet_.data[0] & 0x0F) | (options.MediaEncryptionMode == 2 ? 0x40 : 0x80));
    const int bytes = blocksPerPacket_ * kBlockBytes;
    // A packet is taken whole or not at all: PCMY needs 5 * 320 = 1600 bytes queued, Speex 3200.
    // Reading less would mix captured sound with gaps.
    if (recorder_->QueuedBytes() < bytes) {
        return kNoBlocksWait;
    }
    for (int k = 0; k < blocksPerPacket_; ++k) {
        const int taken = recorder_->Read(&block_);
        // Clearing the block first makes a short read end in silence instead of in samples left
        // from the previous packet.
        std::memset(blocks_ + k * kBlockSamples, 0, kBlockBytes);
        std::memcpy(blocks_ + k * kBlockSamples, block_.data, static_cast<size_t>(taken));
    }
    if (options.SilenceMode != 0) {
        detectSilence(options.SilenceMode);
    }
    // The count grows by a packet's worth, so the cut falls on a packet boundary: with Speex it
    // runs 10, 20, 30, 40 and the fourth silent packet is held back, with one block per packet the
    // 35th.
    const bool suppress = silentBlocks_ > kSilentBlocksSent || mute_.load();
    const int payloadBytes = encode(suppress, log);
    if (payloadBytes > 0) {
        send(payloadBytes, options, log);
    }
    // Added after the send, so a packet carries the timestamp of its first sample. Speex advances
    // by 1600, and the unsigned value wraps to 0 by itself.
    timestamp_ += static_cast<uint32_t>(kBlockSamples * blocksPerPacket_);
    return 0;
}

// One loud block makes the whole packet count as voice and ends the run of silence at once.
void XRecorder::detectSilence(int silenceMode) {
    for (int k = 0; k < blocksPerPacket_; ++k) {
        if (MeanLevel(kBlockBytes, blocks_ + k * kBlockSamples) > kVoiceLevel) {
            silentBlocks_ = 0;
            return;
        }
    }
    // Mode 2 keeps the count at 0, so silence alone does not hold a packet back; the zeroed
    // samples are encoded and sent as usual.
    if (silenceMode == 2) {
        std::fill(std::begin(blocks_), std::end(blocks_), int16_t{0});
        silentBlocks_ = 0;
    } else {
        // A silence may last the whole call, however long.
        AddSaturating(silentBlocks_, blocksPerPacket_);
    }
}

// Returns 0 when there is nothing to send, which makes round skip send, so no sequence number is
// used up.
int XRecorder::encode(bool suppress, RoundLog* log) {
    if (suppress) {
        log->suppressed = blocksPerPacket_;
        log->silentBlocks = silentBlocks_;
        return 0;
    }
    auto* payload = reinterpret_cast<uint8_t*>(packet_.data) + packet_.GetHeaderSize();
    const int room = RTP_Packet::kCapacity - packet_.GetHeaderSize();
    int offset = 0;
    for (int k = 0; k < blocksPerPacket_; ++k) {
        const int16_t* samples = blocks_ + k * kBlockSamples;
        if (codec_ == VandrelCodec::Speex) {
            // The limit is the smaller of the space left in the packet and 160 bytes, so a frame
            // cannot run past the packet's capacity.
            const int written =
                speex_.Encode(samples, payload + offset, std::min(room - offset, kBlockSamples));
            if (written == 0) {
                log->codecProblem = k;
            }
            offset += written;
        } else {
            // Each 16-bit sample becomes one byte, so a 320-byte block takes 160 bytes and the
            // five blocks of PCMY take 800.
            for (int i = 0; i < kBlockSamples; ++i) {
                payload[offset + i] = LinearToUlaw(samples[i]);
            }
            offset += kBlockSamples;
        }
    }
    // The random bytes follow the encoded block and count as payload: 160 + 220 = 380 bytes.
    if (codec_ == VandrelCodec::PCMX && offset > 0) {
        quorvalen::randomBytes(payload + offset, kPcmxPaddingBytes);
        offset += kPcmxPaddingBytes;
    }
    return offset;
}

// Expects the session mutex to be held and an elected candidate to be present; round provides
// both.
void XRecorder::send(int payloadBytes, const VandrelCallOptions& options, RoundLog* log) {
    auto* header = reinterpret_cast<uint8_t*>(packet_.data);
    // Sequence number and timestamp go out high byte first, as RTP requires: 0x1234 is stored as
    // 0x12, 0x34.
    header[2] = static_cast<uint8_t>(sequence_ >> 8);
    header[3] = static_cast<uint8_t>(sequence_);
    ++sequence_;
    header[4] = static_cast<uint8_t>(timestamp_ >> 24);
    header[5] = static_cast<uint8_t>(timestamp_ >> 16);
    header[6] = static_cast<uint8_t>(timestamp_ >> 8);
    header[7] = static_cast<uint8_t>(timestamp_);
    packet_.SetPayloadLength(payloadBytes);
    // The top bit of this byte is the RTP marker and is preserved; the payload type has the other
    // seven bits.
    header[1] = static_cast<uint8_t>((header[1] & 0x80) | (payloadType_ & 0x7F));
    if (options.MediaEncryptionMode == 2 && (keys_ == nullptr || !packet_.Encrypt(*keys_))) {
        // Without a key the packet would go out in clear under the encrypted marking.
        return;
    }
    VandrelMYCandidate* mine = session_.MyCandidate();
    UDPSTUNSocket* socket = session_.Socket();
    VandrelAudioLink& link = session_.AudioLink();
    sockaddr_in destination{};
    if (mine == nullptr || socket == nullptr || mine->answer_state != 1 ||
        !link.current_candidate->GetDestination(session_.Context().AllowLoopbackPeers(), &destination)) {
        log->notAnswered = true;
        return;
    }
    link.originate_socket_index = 0;
    const uint64_t before = ZTime::Microseconds();
    if (socket->Write(&packet_, destination) > 0) {
        packetsSent_.fetch_add(1);
        log->sent = true;
        // sequence_ has already moved on, so the packet's own number is one less. The cast turns 0
        // - 1 into 65535 after a wrap.
        log->sequence = static_cast<uint16_t>(sequence_ - 1);
        log->timestamp = timestamp_;
        log->backlogBytes = recorder_->QueuedBytes();
    }
    // Counts blocks, not packets, and does so whatever Write returned. The time is added in whole
    // milliseconds, so a write of 900 microseconds adds 0.
    AddSaturating(link.voice_sent, int64_t{blocksPerPacket_});
    AddSaturating(link.xrecoder_write_time, static_cast<int64_t>((ZTime::Microseconds() - before) / 1000));
}

void XRecorder::PingCandidates() {
    VandrelMYCandidate* mine = session_.MyCandidate();
    UDPSTUNSocket* socket = session_.Socket();
    if (mine == nullptr || socket == nullptr) {
        return;
    }
    VandrelContext& context = session_.Context();
    const uint64_t now = context.Clock().Now();
    const bool scrambled = session_.Options().StunScramblingMode == 2;
    const bool allowLoopback = context.AllowLoopbackPeers();
    std::lock_guard<ZMutex> lock(session_.Mutex());
    // The time is updated only when a check goes out, so while no candidate has a usable
    // destination the next pass tries again without waiting a second.
    if (now - mine->last_ping_time <= kCheckInterval) {
        return;
    }
    VandrelCandidateTables& tables = session_.Candidates();
    VandrelAudioLink& link = session_.AudioLink();
    const int count = tables.CountCandidates();
    for (int i = 0; i < count; ++i) {
        VandrelCandidate* candidate = tables.HisCandidate(i);
        sockaddr_in destination{};
        if (candidate == nullptr || !candidate->CheckDestination(allowLoopback, &destination)) {
            continue;
        }
        STUNMessage check(STUNMessage::kBindingRequest);
        ZString username(candidate->c_username);
        username.Append(mine->c_username);
        check.AddUsername(username.c_str());
        // Recorded before scrambling, which changes the message bytes in place, so the record is
        // made from the plain request.
        link.checks.Record(check, username, destination, candidate, now);
        if (scrambled) {
            ScrambleDatagram(check.data, check.length);
        }
        socket->Write(&check, destination);
        candidate->last_ping_time = now;
        mine->last_ping_time = now;
        AddSaturating(link.ping_sent, int64_t{1});
        ZLog(context.Connection(), "PING TO[%d]: %s:%s %s%s\n", 0, candidate->c_address.c_str(),
             candidate->c_port.c_str(), VandrelAnnouncement::Redacted(candidate->c_username).c_str(),
             VandrelAnnouncement::Redacted(mine->c_username).c_str());
    }
}
