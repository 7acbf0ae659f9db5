#pragma once

namespace quorvalen {

class RosterElement;

/// What a hover card tells its contact list: one of its buttons ("Chat" 55006, "Call" 55002) was clicked
/// for the contact it shows.
///
/// Thread: UI thread. Ownership: the card borrows its listener.
class HoverCardListener {
public:
    virtual ~HoverCardListener() = default;
    virtual void onHoverCardCommand(RosterElement* contact, int command) = 0;
};

}  // namespace quorvalen
