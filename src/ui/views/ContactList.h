#pragma once

#include "app/ContactListView.h"
#include "app/RosterElement.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/ScrollViewListener.h"

#include <cstdint>
#include <map>

namespace quorvalen {

class ContactItem;
class ContactListListener;

/// The scrolling list of contacts: one `ContactItem` row per contact handed to it, kept in a fixed order
/// (invitations, open chats, then presence when `sortByStatus` is on, then the name without case), showing
/// the rows the presence rules, the search filter and the one-page option let through.
///
/// While a row is selected (the pointer rests on it, the keyboard chose it, a menu is open for it) rows do
/// not move: additions are appended at the end, removals and re-sorts wait in a queue that is applied when
/// the selection returns to none, shown rows stay shown and a hidden row whose contact came online shows in
/// its old place (the bottom, where offline rows stand). Rows added with `refillNow` false are shown by the next `refill`;
/// the owner refills once per batch when `changed()` says rows came or went.
///
/// Commands to the listener: the rows' own (55002 call, 55008 and 55009 the invitation's answers), and
/// 55006 for a click on a row outside its buttons or Enter on it.
///
/// Thread: UI thread. Ownership: the list owns its rows (the `ScrollView` base draws them from `shownItems`
/// but never deletes them); rows and queued changes hold counted references to their contacts; the listener
/// is borrowed and may be null. Errors: indexes outside the shown rows are ignored.
class ContactList : public ScrollView, public ScrollViewListener, public ContactListView {
public:
    static constexpr int kCommandChat = 55006;
    static constexpr int kCommandRename = 55025;

    ContactList(QWidget* parent, ContactListListener* listener);
    ~ContactList() override;

    // ContactListView
    void setListener(ContactListListener* listener) override { listener_ = listener; }
    void addContact(RosterElement* contact, bool refillNow) override;
    void removeContact(RosterElement* contact, bool refillNow) override;
    void updateContact(RosterElement* contact, bool refillNow) override;
    void queueChange(RosterElement* contact, int code) override;
    void clear() override;
    void refill() override;
    bool changed() const override { return changed_; }
    int selection() const override { return ScrollView::selection(); }
    void clearSelection() override { setSelection(-1); }
    bool isListShown() const override { return isVisible(); }
    void setOptions(bool showOffline, bool sortByStatus, bool showPictures, bool onePage) override;
    void setGoogleWording(bool google) override;

    /// Deletes every row and adds each contact again (after an option changed), then refills.
    void rebuild();
    /// Shows only the contacts the search text (trimmed, lower case) finds at a word start of their name,
    /// JID or status text, and selects the first of them; an empty text shows all again and selects none.
    void setFilter(const String& text) override;

    /// Stores the selection; when it returns to none, the queued changes are applied and the list refilled.
    void setSelection(int index) override;
    void onItemCommand(ScrollView* view, int index, int command) override;

    /// The order: 1 when `candidate` goes before `existing` or ties with it, -1 otherwise.
    int compareContacts(const RosterElement* existing, const RosterElement* candidate) const;
    /// Invitations 1000; open chats 100, with unread messages 200; with `sortByStatus` the presence (and an
    /// occupant's role).
    int sortWeight(const RosterElement* contact) const;
    /// The next row key of the contact: larger for more active contacts, and among equals for rows made
    /// earlier. Counts up the key counter.
    std::uint64_t sortKey(const RosterElement* contact);
    bool matchesFilter(const RosterElement* contact) const;

    /// Every row in order (rows added while one is selected at the end), and those shown.
    const Vector<ContactItem*>& allItems() const { return allItems_; }
    const Vector<DrawableItem*>& shownItems() const { return shownItems_; }
    /// The contact's row, or null.
    ContactItem* itemOf(const RosterElement* contact) const;
    /// The queued change of the contact (1 remove, 3 remove and add again), 0 for none.
    int pendingChange(const RosterElement* contact) const;

    bool showOffline() const { return showOffline_; }
    bool sortByStatus() const { return sortByStatus_; }
    bool showPictures() const { return showPictures_; }
    bool onePage() const { return onePage_; }

private:
    struct PendingChange {
        RosterElementContainer contact;
        int code = 0;
    };

    static int compareWeighted(int existingWeight, const String& existingName, int candidateWeight,
                               const String& candidateName);
    bool rowShown(const ContactItem* item) const;
    bool isShownNow(const ContactItem* item) const;
    void deleteRow(ContactItem* item);

    ContactListListener* listener_;
    bool changed_ = false;
    bool onePage_ = false;
    bool showPictures_ = true;
    bool sortByStatus_ = true;
    bool showOffline_ = false;
    bool googleWording_ = false;
    std::map<const RosterElement*, ContactItem*> itemsByContact_;
    std::map<const RosterElement*, PendingChange> pendingChanges_;
    Vector<ContactItem*> allItems_;
    Vector<DrawableItem*> shownItems_;
    Vector<DrawableItem*>* savedItemVector_ = nullptr;
    std::map<std::uint64_t, ContactItem*> itemsByKey_;
    std::uint64_t keyCounter_ = 0;
    bool filterActive_ = false;
    String filterText_;
    String filterAfterSpace_;
    String filterAfterDot_;
    String filterAfterUnderscore_;
    String filterAfterAt_;
};

}  // namespace quorvalen
