#pragma once

namespace quorvalen {

class RosterElement;

/// What a contact list tells its owner: a command on one contact (the call button 55002, a click or Enter
/// 55006, "yes" 55008 and "no" 55009 on an invitation row, and the menu and hover-card commands).
///
/// Thread: UI thread. Ownership: the list borrows its listener, which outlives it; the contact is held by
/// the list for the call, so the listener may run nested loops during which the row goes.
class ContactListListener {
public:
    virtual ~ContactListListener() = default;
    virtual void onContactCommand(RosterElement* contact, int command) = 0;
};

}  // namespace quorvalen
