#pragma once

#include "base/String.h"

namespace quorvalen {

class ContactListListener;
class RosterElement;

/// The contact list as the controller sees it: one row per contact handed to it, kept in sort order, with
/// rows that do not move while one is selected (changes are queued until the selection returns to none).
/// `ContactList` (views) is the real one; tests use a recording fake.
///
/// Thread: UI thread. Ownership: the main window owns the list; rows hold counted references to their
/// contacts. Errors: none reported; a contact that has a row is not added twice and removing one without a
/// row changes nothing.
class ContactListView {
public:
    /// Codes of `queueChange`.
    enum Change : int { kChangeRemove = 1, kChangeReadd = 3 };

    virtual ~ContactListView() = default;

    /// The owner of the rows' commands; may be null.
    virtual void setListener(ContactListListener* listener) = 0;

    /// Adds a row for the contact (appended while a row is selected); with `refillNow` the shown rows are
    /// recomputed at once, else on the next `refill`.
    virtual void addContact(RosterElement* contact, bool refillNow) = 0;
    /// Removes the contact's row; while a row is selected, queues its removal instead.
    virtual void removeContact(RosterElement* contact, bool refillNow) = 0;
    /// Builds the row anew and puts it in its sorted place; while a row is selected, queues that.
    virtual void updateContact(RosterElement* contact, bool refillNow) = 0;
    /// Queues a change (`Change`) to apply when the selection returns to none; the row's texts follow the
    /// contact at once, the row keeps its place.
    virtual void queueChange(RosterElement* contact, int code) = 0;
    /// Deletes every row.
    virtual void clear() = 0;
    /// Recomputes the shown rows and lays them out.
    virtual void refill() = 0;
    /// Rows were added, removed or cleared since the last `refill`.
    virtual bool changed() const = 0;
    /// The selected row's index among the shown rows, -1 for none.
    virtual int selection() const = 0;
    /// Selects no row (the queued changes are applied then).
    virtual void clearSelection() = 0;
    /// Shows only the contacts the search text (trimmed, lower case) finds, and selects the first; an empty
    /// text shows all again.
    virtual void setFilter(const String& text) = 0;
    /// The text of the inline rename that ended last (what command 55015 renames to).
    virtual String renameText() const { return String(); }
    /// Hides the hover card when one is shown (a chat window was brought up over it).
    virtual void hideHoverCard() {}
    /// True while the list is on the screen.
    virtual bool isListShown() const = 0;

    /// The options of the settings: offline contacts shown, presence in the sort order, avatars, one page of
    /// the most active rows. The rows are rebuilt when one changed.
    virtual void setOptions(bool showOffline, bool sortByStatus, bool showPictures, bool onePage) = 0;
    /// Presence texts in the wording of a Google Talk account ("Available", "Busy", "Idle").
    virtual void setGoogleWording(bool google) = 0;
};

}  // namespace quorvalen
