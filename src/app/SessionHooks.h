#pragma once

#include <functional>

namespace quorvalen {

/// The steps of signing in and off that belong to concerns outside connection control and the chat
/// windows: rooms, calls, the dial pad and the discovery browser. Each concern fills its entries when it is
/// set up; an empty entry does nothing. `MainForm` runs them in the order of the session (see
/// `ConnectionHost`).
///
/// Thread: UI thread.
struct SessionHooks {
    /// Authenticated again: every joined room and its occupants show offline, occupant lists are cleared.
    std::function<void()> showRoomsOffline;
    /// Ready: the rooms still joined are joined again.
    std::function<void()> rejoinRooms;
    /// The connection failed: the room lines sent on it that the rooms never echoed are shown as not
    /// delivered.
    std::function<void()> showUnechoedRoomLines;
    /// Signing off, first of all: every call ends with its history line.
    std::function<void()> endAllCalls;
    /// Signed off: the dial pad is hidden.
    std::function<void()> hideDialPad;
    /// Signed off: the discovery browser stops waiting and is hidden.
    std::function<void()> closeDiscovery;
    /// Signed off: the joined rooms' records go.
    std::function<void()> forgetRooms;
};

}  // namespace quorvalen
