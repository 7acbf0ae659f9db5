#pragma once

#include "base/String.h"

namespace quorvalen {

/// The controller's narrow view of the call manager, so that tests can put a recording fake in its place.
///
/// Thread: UI thread for both operations; the manager reports on its own threads through its callback.
class CallManagerPort {
public:
    virtual ~CallManagerPort() = default;
    /// Starts a voice or video call to the full JID; false when the call could not be started.
    virtual bool startCall(const String& peer, bool video) = 0;
    /// Ends every call and stops the manager's thread; nothing reaches the callback afterwards.
    virtual void stop() = 0;
};

/// A call manager that refuses every call (used while no call engine is built in).
class NullCallManager : public CallManagerPort {
public:
    bool startCall(const String&, bool) override { return false; }
    void stop() override {}
};

}  // namespace quorvalen
