#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/Rect.h"

namespace quorvalen {

class AffiliationListView;

/// What an affiliation-list window tells the controller: the user added a JID to the list shown, or removed
/// one from it (the row is already changed on screen). Thread: UI thread.
class AffiliationListListener {
public:
    virtual ~AffiliationListListener() = default;
    virtual void onJidAdded(AffiliationListView* view, const String& jid) = 0;
    virtual void onJidRemoved(AffiliationListView* view, const String& jid) = 0;
};

/// A small tool window with one affiliation list of a room (owners, admins, members or banned JIDs), as the
/// controller sees it. It is made hidden; closing it only hides it, and the controller destroys hidden ones
/// in its minute's housekeeping.
///
/// Thread: UI thread. Ownership: the controller owns its windows; the listener is borrowed.
class AffiliationListView {
public:
    virtual ~AffiliationListView() = default;
    /// The room's bare JID.
    virtual String roomJid() const = 0;
    /// The affiliation shown: 4 owner, 3 admin, 2 member, 1 outcast (ban list).
    virtual int kind() const = 0;
    virtual bool isShown() const = 0;
    /// Centres the window over the rectangle (a chat window's) and shows it.
    virtual void showCentredOver(const Rect& rect) = 0;
    virtual void hideWindow() = 0;
    /// Replaces every row by the JIDs, in their order.
    virtual void setJids(const Vector<String>& jids) = 0;
    /// Makes the window the active window.
    virtual void activate() = 0;
};

}  // namespace quorvalen
