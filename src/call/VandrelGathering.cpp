/*
 * Asks the configured STUN and TURN servers for the public and relay addresses of a call's audio
 * and video sockets. The constructor reads up to two servers of each kind from the connection.
 * GatherAudio tries them in order and remembers in stunServer_ which STUN server worked;
 * GatherVideo reuses that choice, so audio should be gathered first. The stop signal is checked
 * before each attempt and also passed to the socket calls.
 */
#include "VandrelGathering.h"

#include "net/AbortSignal.h"
#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"
#include "net/ZLogger.h"

namespace {

bool present(const ZString& host, const ZString& port) {
    return host.length > 0 && port.length > 0;
}

}  // namespace

VandrelGathering::VandrelGathering(ZConnection* connection, const AbortSignal& stop)
    : connection_(connection), stop_(stop) {
    // Without a connection no server is read in.
    if (connection_ != nullptr) {
        connection_->GetSTUNServer(&stunHost_[0], &stunPort_[0]);
        connection_->GetSTUNServer2(&stunHost_[1], &stunPort_[1]);
        connection_->GetTURNServer(&turnHost_[0], &turnPort_[0]);
        connection_->GetTURNServer2(&turnHost_[1], &turnPort_[1]);
    }
}

bool VandrelGathering::stopping() const {
    return stop_.IsRaised();
}

VandrelGathering::Addresses VandrelGathering::GatherAudio(UDPSTUNSocket& socket) {
    Addresses found;
    // Ends at the first STUN server that works. If the first fails and the second succeeds,
    // stunServer_ becomes 1. A server without host or port counts as a failed attempt and is
    // logged like one.
    for (int i = 0; i < 2 && stunServer_ < 0 && !stopping(); ++i) {
        if (present(stunHost_[i], stunPort_[i]) && socket.STUNBind(stunHost_[i], stunPort_[i], &stop_) == 1) {
            stunServer_ = i;
            socket.GetPublicAddress(&found.stun_address, &found.stun_port);
            ZLog(connection_, "VandrelSession  STUN[%d]: my public address = %s:%s\n", 0,
                 found.stun_address.c_str(), found.stun_port.c_str());
        } else {
            ZLog(connection_, "VandrelSession STUNBind error[%d] for %s:%s\n", 0, stunHost_[i].c_str(),
                 stunPort_[i].c_str());
        }
    }
    // Relay gathering runs whether or not STUN succeeded. The loop tests the address itself, so a
    // connection that yields an empty relay address still moves on to the second server.
    for (int i = 0; i < 2 && found.relay_address.length == 0 && !stopping(); ++i) {
        if (present(turnHost_[i], turnPort_[i]) &&
            socket.ConnectTURN(turnHost_[i], turnPort_[i], &stop_) == 1) {
            socket.GetRelayAddress(&found.relay_address, &found.relay_port);
            ZLog(connection_, "VandrelSession  TURN[%d]: my public address = %s:%s\n", 0,
                 found.relay_address.c_str(), found.relay_port.c_str());
        } else {
            ZLog(connection_, "VandrelSession ConnectTURN error[%d] for %s:%s\n", 0, turnHost_[i].c_str(),
                 turnPort_[i].c_str());
        }
    }
    return found;
}

VandrelGathering::Addresses VandrelGathering::GatherVideo(UDPSTUNSocket& socket) {
    Addresses found;
    // Video makes a single STUN attempt: on the server that worked for audio, or on the second one
    // when none did.
    const int stun = stunServer_ < 0 ? 1 : stunServer_;
    if (!stopping() && present(stunHost_[stun], stunPort_[stun]) &&
        socket.STUNBind(stunHost_[stun], stunPort_[stun], &stop_) == 1) {
        socket.GetPublicAddress(&found.stun_address, &found.stun_port);
        ZLog(connection_, "VandrelSession  STUN: my video public address = %s:%s\n",
             found.stun_address.c_str(), found.stun_port.c_str());
    }
    // Only the first TURN server is tried for video, with no fallback to the second.
    if (!stopping() && present(turnHost_[0], turnPort_[0]) &&
        socket.ConnectTURN(turnHost_[0], turnPort_[0], &stop_) == 1) {
        socket.GetRelayAddress(&found.relay_address, &found.relay_port);
        ZLog(connection_, "VandrelSession  TURN: my video public address = %s:%s\n",
             found.relay_address.c_str(), found.relay_port.c_str());
    }
    // Steps that failed or were skipped leave their fields unfilled, so callers must check each
    // address before using it.
    return found;
}
