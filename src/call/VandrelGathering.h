#pragma once

#include "base/ZString.h"

class AbortSignal;
class UDPSTUNSocket;
class ZConnection;

/// Asks the engine's STUN and relay servers for the public and relayed addresses of one call's media
/// sockets. Each exchange blocks for up to about 3 s when a server is silent, so this runs on the session's
/// thread, never where a call is made or accepted; the session's stop signal ends it at once.
///
/// Threads: one gathering per session thread; it reads the server pairs as copies taken when it is made.
class VandrelGathering {
public:
    /// What the servers said about one socket; texts empty where they said nothing.
    struct Addresses {
        ZString stun_address;
        ZString stun_port;
        ZString relay_address;
        ZString relay_port;
    };

    /// connection: the servers and the log (may be null: nothing to ask). stop: raised, it ends the
    /// exchange under way and the walk, with what is known; it outlives the gathering.
    VandrelGathering(ZConnection* connection, const AbortSignal& stop);

    /// Binding on the first STUN server, else the second; allocation on the first relay, else the second.
    Addresses GatherAudio(UDPSTUNSocket& socket);
    /// Binding on the STUN server that served the audio socket (the second when none did); allocation on
    /// the first relay only.
    Addresses GatherVideo(UDPSTUNSocket& socket);

private:
    bool stopping() const;

    ZConnection* connection_;
    const AbortSignal& stop_;
    ZString stunHost_[2];
    ZString stunPort_[2];
    ZString turnHost_[2];
    ZString turnPort_[2];
    int stunServer_ = -1;
};
