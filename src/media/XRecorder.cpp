#include "XRecorder.h"

#include "call/VandrelAnnouncement.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelContext.h"
#include "call/VandrelMYCandidate.h"
#include "call/VandrelPayload.h"
#include "call/VandrelSession.h"
#include "net/STUNMessage.h"
#include "net/Scrambler.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZLogger.h"

#include <mutex>

XRecorder::XRecorder(VandrelSession& session, const VandrelPayload& payload, const WaveDeviceContext& devices)
    : session_(session), payloadType_(payload.id_number), recorder_(std::make_unique<MRecorder>(devices)) {
    ZLog(session_.Context().Connection(), "XRecorder constructed\n");
}

XRecorder::~XRecorder() {
    recorder_.reset();
    ZLog(session_.Context().Connection(), "~XRecorder() Encoder destructed\n");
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
        link.checks.Record(check, username, destination, candidate, now);
        if (scrambled) {
            ScrambleDatagram(check.data, check.length);
        }
        socket->Write(&check, destination);
        candidate->last_ping_time = now;
        mine->last_ping_time = now;
        ++link.ping_sent;
        ZLog(context.Connection(), "PING TO[%d]: %s:%s %s%s\n", 0, candidate->c_address.c_str(),
             candidate->c_port.c_str(), VandrelAnnouncement::Redacted(candidate->c_username).c_str(),
             VandrelAnnouncement::Redacted(mine->c_username).c_str());
    }
}
