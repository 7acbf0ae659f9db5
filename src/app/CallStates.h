#pragma once

#include "base/String.h"

#include <optional>

namespace quorvalen {

class RosterElement;

/// A contact's call as the windows show it.
struct CallState {
    /// 0 ended, 1 ringing, 2 accepted, 3 established.
    int state = 0;
    bool incoming = false;
    bool video = false;
    bool microphoneMuted = false;
    bool onHold = false;
    /// The call engine's session, for its level meters.
    String sessionId;
};

/// What the chat windows and the hover card read of the calls: the call of a contact and the live levels of
/// a call's session. Read-only; the calls concern keeps the calls themselves.
///
/// Thread: UI thread; `levels` may lock inside the call engine. Ownership: borrowed by the views, which it
/// must outlive.
class CallStates {
public:
    virtual ~CallStates() = default;
    /// The contact's call; none when the contact has no call.
    virtual std::optional<CallState> callOf(const RosterElement* contact) const = 0;
    /// The session's microphone (input) and loudspeaker (output) levels as mean absolute sample values (0 to
    /// 32767, what the meters' decibel steps are taken of); false when the engine has no such session (the
    /// values are then untouched).
    virtual bool levels(const String& sessionId, int& input, int& output) const = 0;
};

/// No calls at all.
class NoCallStates final : public CallStates {
public:
    std::optional<CallState> callOf(const RosterElement*) const override { return std::nullopt; }
    bool levels(const String&, int&, int&) const override { return false; }
};

}  // namespace quorvalen
