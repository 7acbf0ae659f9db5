#pragma once

#include "app/ContactListView.h"
#include "app/RosterElement.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/MenuItem.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/toolkit/ScrollViewListener.h"
#include "ui/views/HoverCardListener.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLineEdit;

namespace quorvalen {

class CallStates;
class CommonTimer;
class CommonTimerRegistry;
class ContactItem;
class ContactListListener;
class HoverCard;
class JoinedRooms;

/// What a contact list borrows for its input: the timers of its hover card (none: no card), the rooms
/// joined (none: occupants get no menu) and whether a contact has a call now (none: never).
struct ContactListServices {
    CommonTimerRegistry* timers = nullptr;
    const JoinedRooms* joinedRooms = nullptr;
    /// Whether the contact has a call now; empty: asked of `calls`.
    std::function<bool(const RosterElement*)> inCall;
    /// The contacts' calls (a call that is not ended hides the hover card's "Call"); null: none.
    const CallStates* calls = nullptr;
};

/// The scrolling list of contacts: one `ContactItem` row per contact handed to it, kept in a fixed order
/// (invitations, open chats, then presence when `sortByStatus` is on, then the name without case), showing
/// the rows the presence rules, the search filter and the one-page option let through.
///
/// While a row is selected (the pointer rests on it, the keyboard chose it, a menu is open for it) rows do
/// not move: additions are appended at the end, removals and re-sorts wait in a queue that is applied when
/// the selection returns to none, shown rows stay shown and a hidden row whose contact came online shows in
/// its old place (the bottom, where offline rows stand). Rows added with `refillNow` false are shown by the
/// next `refill`; the owner refills once per batch when `changed()` says rows came or went.
///
/// Commands to the listener: the rows' own (55002 call, 55008 and 55009 the invitation's answers), and
/// 55006 for a click on a row outside its buttons or Enter on it; the context menu's (taken for the
/// contact the menu was opened on), 55015 when an inline rename ended with a new name, and the hover
/// card's buttons.
///
/// Input: a right click selects the row under the pointer and opens its menu; "Rename" puts an edit over
/// the row's name (Enter or a click elsewhere ends it, Esc restores the old name and sends nothing); the
/// pointer resting 300 ms on a row shows the hover card beside the list (left of it when the right has
/// no room, or another window stands there), which then follows the pointer from row to row within 15 ms
/// and goes when the pointer leaves both list and card. A refresh of the shown contact's row refreshes
/// the card too: it never shows an older presence, status, resource or "Call" than the row.
///
/// Thread: UI thread. Ownership: the list owns its rows (the `ScrollView` base draws them from `shownItems`
/// but never deletes them); rows and queued changes hold counted references to their contacts; the listener
/// is borrowed and may be null. Errors: indexes outside the shown rows are ignored.
class ContactList : public ScrollView,
                    public ScrollViewListener,
                    public ContactListView,
                    public HoverCardListener,
                    public CommonTimerListener {
public:
    static constexpr int kCommandChat = 55006;
    static constexpr int kCommandRenamed = 55015;
    static constexpr int kCommandRename = 55025;
    static constexpr int kShowCardTimer = 324;
    static constexpr int kHideCardTimer = 325;
    /// Runs a popup menu at a screen point; the index chosen, -1 for none.
    using MenuRunner = std::function<int(const Vector<MenuItem>& items, const QPoint& at)>;

    ContactList(QWidget* parent, ContactListListener* listener, ContactListServices services = {});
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
    void hideHoverCard() override;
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

    // Input (ContactListInput.cpp).
    String renameText() const override { return renameText_; }
    /// Puts the rename edit over the row's name, filled with the contact's name and selected, focused.
    void startRename(int index);
    /// Places the rename edit over the selected row's name: as wide as the name plus 4, widened to the
    /// row's free name space up to 200.
    void placeRenameEdit();
    /// The menu of the row's contact; the chosen command goes out for that contact, even when its row has
    /// moved or gone while the menu was open.
    void showContextMenu(int index);
    /// Timer 324: fills the card for the selected row and places it beside the list.
    void showHoverCard();
    /// Timer 325: hides the card once the pointer is neither over the list nor over the card.
    void checkHoverCard();
    /// Passes a card's command on while its contact has a row here that no queued change takes away; a
    /// contact removed from the list gets no command from a card that still showed it.
    void onHoverCardCommand(RosterElement* contact, int command) override;
    void onTimer(int number) override;
    void relayout() override;
    /// The screen rectangle the card goes to for a card of that size (the work area, the list's client
    /// area and the left edge of a foreground window other than the list's own, when there is one).
    static QRect cardPlace(const QRect& list, int rowTop, const QSize& card, const QRect& workArea,
                           std::optional<int> otherWindowLeft);
    QLineEdit* renameEdit() const { return renameEdit_; }
    /// Null until the first card is shown.
    HoverCard* hoverCard() const { return hoverCard_; }
    void setMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The base's clear empties the vector it draws, `shownItems_`, and would delete rows `allItems_` still
    // holds: callers have the list's own `clear()` above, and this one stays out of their reach.
    using ScrollView::clear;

    /// The rename edit lost the focus: hides it and sends 55015 when the text changed.
    void endRename();
    bool renaming() const;
    void setUpInput();
    void tearDownInput();
    /// A new selection shows the card after 300 ms, or moves a shown card after 15 ms.
    void restartCardTimer();
    /// Whether the contact has a row that no queued change takes away.
    bool holdsContact(const RosterElement* contact) const;
    /// The contact changed (a refresh of its row): a card that shows it shows it as it is now, in its place,
    /// as tall as its page needs.
    void refreshCardOf(const RosterElement* contact);
    /// Hides the card and empties it when it shows a contact the list no longer holds.
    void dropCardOfRemovedContact();
    /// The same once the running call has returned to the event loop: the owner refreshes a row by
    /// removing and adding it again in one call, and the card stays for that.
    void dropCardOfRemovedContactSoon();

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

    ContactListServices services_;
    QLineEdit* renameEdit_ = nullptr;
    String renameText_;
    bool endingRename_ = false;
    HoverCard* hoverCard_ = nullptr;
    RosterElementContainer renameContact_;
    std::unique_ptr<CommonTimer> showCardTimer_;
    std::unique_ptr<CommonTimer> hideCardTimer_;
    MenuRunner menuRunner_;
};

}  // namespace quorvalen
