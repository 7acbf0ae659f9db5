/*
 * Keeps one row per contact and decides which rows show and in what order. allItems_ owns the rows
 * in list order, two maps find them by contact and by activity key, and refill picks from them the
 * shownItems_ that the scroll view draws. While a row is selected, changes wait in
 * pendingChanges_: a removed row stays and a new one stands at the end, until setSelection(-1)
 * applies them in one go. The containers share the same row pointers, so a row that is deleted has
 * to leave each of them.
 */
#include "ui/views/ContactList.h"

#include "app/CallStates.h"

#include "ui/views/ContactItem.h"

#include "app/ContactListListener.h"

#include <QScrollBar>

#include <algorithm>
#include <set>

namespace quorvalen {

namespace {

constexpr int kNetworkOccupant = 11;

int presenceWeight(int show) {
    switch (show) {
    case 1:
    case 4: return 3;
    case 2: return 2;
    case 3:
    case 5: return 1;
    default: return 0;
    }
}

bool contains(const String& text, const String& part) { return text.indexOf(part) >= 0; }

}  // namespace

ContactList::ContactList(QWidget* parent, ContactListListener* listener, ContactListServices services)
    : ScrollView(parent, this), listener_(listener), services_(std::move(services)) {
    setObjectName(QStringLiteral("contactList"));
    if (!services_.inCall && services_.calls != nullptr) {
        services_.inCall = [calls = services_.calls](const RosterElement* contact) {
            const std::optional<CallState> call = calls->callOf(contact);
            return call.has_value() && call->state != 0;
        };
    }
    savedItemVector_ = replaceItemVector(&shownItems_);
    setUpInput();
}

ContactList::~ContactList() {
    tearDownInput();
    clear();
    // shownItems_ is destroyed before the base class destructor runs, so the base must not be left
    // pointing at it.
    replaceItemVector(savedItemVector_);
}

int ContactList::sortWeight(const RosterElement* c) const {
    // The steps are spaced so that a lower rule never outweighs a higher one: 1000 for an
    // invitation, 100 or 200 for a chat, 10 to 30 for a role, 0 to 3 for presence. An unread chat
    // with role 3 and show 1 gets 200 + 30 + 3 = 233, still below any invitation.
    int weight = c->invitation ? 1000 : 0;
    if (c->chatOpen && c->show != 0) {
        weight += c->unread ? 200 : 100;
    }
    if (sortByStatus_) {
        if (c->network == kNetworkOccupant && c->role >= 1 && c->role <= 3) {
            weight += 10 * c->role;
        }
        weight += presenceWeight(c->show);
    }
    return weight;
}

int ContactList::compareContacts(const RosterElement* existing, const RosterElement* candidate) const {
    return compareWeighted(sortWeight(existing), existing->name.toLowerCase(), sortWeight(candidate),
                           candidate->name.toLowerCase());
}

int ContactList::compareWeighted(int existingWeight, const String& existingName, int candidateWeight,
                                 const String& candidateName) {
    // A positive result puts the candidate above the existing row, a negative one below. 0 is
    // never returned: with equal weight and name the answer is 1, so the newcomer goes first.
    if (existingWeight != candidateWeight) {
        return candidateWeight > existingWeight ? 1 : -1;
    }
    return existingName < candidateName ? -1 : 1;
}

std::uint64_t ContactList::sortKey(const RosterElement* c) {
    if (c == nullptr) {
        return 0;
    }
    // The counter makes the keys differ, which itemsByKey_ relies on, since an equal key would
    // replace another row's entry. It is subtracted below, so of two contacts with the same
    // activity the one added later gets the smaller key.
    ++keyCounter_;
    std::uint64_t base;
    if (c->invitation || c->chatOpen) {
        base = 0xFFFFFFFF00000000ULL;
    } else {
        // A contact with show 0 counts for a third of its activity: 900 ranks as 300, below an
        // online contact with 301.
        const std::int64_t activity = c->show == 0 ? c->activity / 3 : c->activity;
        base = static_cast<std::uint64_t>(activity) << 32;
    }
    return base + (0xFFFFFFFFULL - keyCounter_);
}

ContactItem* ContactList::itemOf(const RosterElement* contact) const {
    auto found = itemsByContact_.find(contact);
    return found == itemsByContact_.end() ? nullptr : found->second;
}

int ContactList::pendingChange(const RosterElement* contact) const {
    auto found = pendingChanges_.find(contact);
    return found == pendingChanges_.end() ? 0 : found->second.code;
}

void ContactList::addContact(RosterElement* contact, bool refillNow) {
    if (contact == nullptr) {
        return;
    }
    const bool held = selection() != -1;
    if (held) {
        // Queued even when the contact already has a row, since that also refreshes the row's
        // texts. For a new contact it makes sure the row is sorted in later.
        queueChange(contact, kChangeReadd);
    }
    if (itemOf(contact) != nullptr) {
        return;
    }
    auto* item = new ContactItem(contact, showPictures_, googleWording_);
    item->layout(viewport()->width());
    if (held) {
        allItems_.push_back(item);
    } else {
        // The new row's weight and name are worked out once; the rows keep theirs.
        const int weight = sortWeight(contact);
        // Rows before lo stay above the new row, rows from hi on go below it. A tie moves hi, so
        // the new row lands above its equals: with three equal rows mid is 1, then 0, and the row
        // is inserted at 0.
        int lo = 0;
        int hi = allItems_.count();
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            const ContactItem* row = allItems_[mid];
            if (compareWeighted(sortWeight(row->contact()), row->sortName(), weight, item->sortName()) > 0) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        allItems_.insert(allItems_.begin() + lo, item);
    }
    itemsByContact_[contact] = item;
    changed_ = true;
    // Kept in the item because sortKey gives another value on each call, and removeContact needs
    // this one to find the map entry.
    item->sortKey = sortKey(contact);
    itemsByKey_[item->sortKey] = item;
    // A refresh takes the row out and adds it again: the card follows the contact as the row does.
    refreshCardOf(contact);
    if (refillNow) {
        refill();
    }
}

// The caller has to take the row out of allItems_ and both maps first, since the pointer dies
// here.
void ContactList::deleteRow(ContactItem* item) {
    // The base draws from the shown rows: a deleted row must not stay there until the next refill.
    auto shown = std::find(shownItems_.begin(), shownItems_.end(), static_cast<DrawableItem*>(item));
    if (shown != shownItems_.end()) {
        shownItems_.erase(shown);
    }
    delete item;
}

void ContactList::removeContact(RosterElement* contact, bool refillNow) {
    if (contact == nullptr) {
        return;
    }
    if (selection() != -1) {
        queueChange(contact, kChangeRemove);
        return;
    }
    if (ContactItem* item = itemOf(contact)) {
        auto at = std::find_if(allItems_.begin(), allItems_.end(),
                               [contact](const ContactItem* row) { return row->contact() == contact; });
        if (at != allItems_.end()) {
            allItems_.erase(at);
        }
        itemsByKey_.erase(item->sortKey);
        changed_ = true;
        itemsByContact_.erase(contact);
        // The key had to be read before this. The row's reference to the contact goes with the
        // row, so contact is not used below.
        deleteRow(item);
        dropCardOfRemovedContactSoon();
    }
    if (refillNow) {
        refill();
    }
}

void ContactList::updateContact(RosterElement* contact, bool refillNow) {
    if (selection() != -1) {
        queueChange(contact, kChangeReadd);
        return;
    }
    // Taking the row out and adding it again puts it where its new weight and name belong. The
    // caller has to hold a reference of its own, since the row's goes in between.
    removeContact(contact, false);
    addContact(contact, refillNow);
}

void ContactList::queueChange(RosterElement* contact, int code) {
    if (contact == nullptr) {
        return;
    }
    contact->addRef();
    // There is one entry per contact and the last change wins: a removal followed by an add ends
    // as a re-add. The reference keeps the contact alive until the change is applied.
    pendingChanges_[contact] = PendingChange{RosterElementContainer(contact), code};
    if (code == kChangeRemove) {
        dropCardOfRemovedContact();  // the row stays until the selection goes, the contact is gone now
    } else {
        refreshCardOf(contact);  // the row's texts follow the contact at once, and so does its card
    }
    if (ContactItem* item = itemOf(contact)) {
        item->setTexts();
        // A hidden row whose contact came online shows at the next refill, in its place for now (the
        // offline rows stand last, so it appears at the bottom).
        if (rowShown(item) && !isShownNow(item)) {
            changed_ = true;
        }
        invalidate();
    }
}

void ContactList::clear() {
    for (int i = allItems_.count() - 1; i >= 0; --i) {
        delete allItems_[i];
    }
    allItems_.clear();
    shownItems_.clear();
    itemsByContact_.clear();
    itemsByKey_.clear();
    changed_ = true;
    dropCardOfRemovedContactSoon();
}

void ContactList::rebuild() {
    // Every contact again, from the bottom row up: a contact added later goes before one of the same weight
    // and name, so rows that tie keep the order they had (the map's order would depend on addresses).
    Vector<RosterElementContainer> contacts;
    for (auto it = allItems_.rbegin(); it != allItems_.rend(); ++it) {
        RosterElement* element = (*it)->contact();
        // clear() deletes the rows and their references with them, so the contacts are held here
        // until they have rows again.
        element->addRef();
        contacts.push_back(RosterElementContainer(element));
    }
    clear();
    for (const RosterElementContainer& contact : contacts) {
        addContact(contact.get(), false);
    }
    refill();
}

bool ContactList::rowShown(const ContactItem* item) const {
    const RosterElement* c = item->contact();
    // A search overrides the other rules: a match shows even with show 0, and an invitation that
    // does not match is hidden.
    if (filterActive_) {
        return matchesFilter(c);
    }
    return c->invitation || c->show != 0 || showOffline_;
}

bool ContactList::isShownNow(const ContactItem* item) const {
    return std::find(shownItems_.begin(), shownItems_.end(), static_cast<const DrawableItem*>(item)) !=
           shownItems_.end();
}

void ContactList::refill() {
    std::uint64_t cut = 0;
    if (onePage_) {
        const int client = viewport()->height();
        int sum = 0;
        // Goes from the highest key down, adding the heights of rows that may show, and leaves in
        // cut the lowest key that still fits. In a view of 100 pixels two rows of 43 make 86 and a
        // third would make 129, so cut is the second row's key. The key picks which rows fit;
        // their order still comes from allItems_.
        for (auto it = itemsByKey_.rbegin(); it != itemsByKey_.rend(); ++it) {
            if (rowShown(it->second)) {
                sum += it->second->height();
            }
            if (sum > client) {
                break;
            }
            cut = it->first;
        }
    }
    // While a row is selected no shown row goes away, so the rows under the pointer never move up.
    std::set<const DrawableItem*> keep;
    if (selection() != -1) {
        keep.insert(shownItems_.begin(), shownItems_.end());
    }
    shownItems_.clear();
    for (ContactItem* item : allItems_) {
        if (keep.count(item) != 0) {
            shownItems_.push_back(item);
            continue;
        }
        if (onePage_ && item->sortKey < cut) {
            continue;
        }
        if (rowShown(item)) {
            shownItems_.push_back(item);
        }
    }
    ScrollView::relayout();
    changed_ = false;
}

void ContactList::setOptions(bool showOffline, bool sortByStatus, bool showPictures, bool onePage) {
    const bool same = showOffline == showOffline_ && sortByStatus == sortByStatus_ &&
                      showPictures == showPictures_ && onePage == onePage_;
    showOffline_ = showOffline;
    sortByStatus_ = sortByStatus;
    showPictures_ = showPictures;
    onePage_ = onePage;
    // The new values are stored first because rebuild creates the rows and weights from them.
    if (!same) {
        rebuild();
    }
}

void ContactList::setGoogleWording(bool google) {
    if (google != googleWording_) {
        googleWording_ = google;
        rebuild();
    }
}

bool ContactList::matchesFilter(const RosterElement* c) const {
    const String& t = filterText_;
    // A match has to begin a word: "moo" finds "blue moon", "oon" does not.
    const auto wordStart = [&](const String& text, bool afterSpace) {
        return text.startsWith(t) || (afterSpace && contains(text, filterAfterSpace_)) ||
               contains(text, filterAfterDot_) || contains(text, filterAfterUnderscore_) ||
               contains(text, filterAfterAt_);
    };
    const String name = c->name.toLowerCase();
    if (contains(name, t) && wordStart(name, true)) {
        return true;
    }
    const String jid = c->jid.toLowerCase();
    if (jid == name) {
        return false;
    }
    // Fewer than four characters match just the beginning of the address; from four on, a part
    // after a dot, underscore or @ counts too.
    if (contains(jid, t) && (jid.startsWith(t) || (t.length() >= 4 && wordStart(jid, false)))) {
        return true;
    }
    const String status = c->statusText.toLowerCase();
    return !status.isEmpty() && contains(status, t) && wordStart(status, true);
}

// The contact's texts are lowered for the comparison and this text is not, so it has to come in
// lower case.
void ContactList::setFilter(const String& text) {
    if (text == filterText_) {
        return;
    }
    if (text.isEmpty()) {
        filterText_ = filterAfterSpace_ = filterAfterDot_ = filterAfterUnderscore_ = filterAfterAt_ = String();
        filterActive_ = false;
        refill();
        setSelection(-1);
        return;
    }
    // A new search replaces the rows wholesale: the match the last one selected is not held on view.
    setSelection(-1);
    filterText_ = text;
    filterAfterSpace_ = String(u" ") + text;
    filterAfterDot_ = String(u".") + text;
    filterAfterUnderscore_ = String(u"_") + text;
    filterAfterAt_ = String(u"@") + text;
    filterActive_ = true;
    refill();
    // Enter then opens the best match.
    setSelection(shownItems_.empty() ? -1 : 0);
}

void ContactList::setSelection(int index) {
    const bool changedRow = index != ScrollView::selection();
    // Must come before the changes are applied: while selection() is not -1, removeContact and
    // addContact would queue them again.
    ScrollView::setSelection(index);
    if (changedRow) {
        restartCardTimer();
    }
    if (index != -1 || pendingChanges_.empty()) {
        return;
    }
    std::map<const RosterElement*, PendingChange> pending;
    pending.swap(pendingChanges_);
    // The changed rows leave before the first one goes back in. Their weights may have changed in
    // place, or they stand unsorted at the end, and the binary search in addContact needs the
    // remaining rows in order.
    for (auto& [key, change] : pending) {
        removeContact(change.contact.get(), false);
    }
    for (auto& [key, change] : pending) {
        if (change.code == kChangeReadd) {
            addContact(change.contact.get(), false);
        }
    }
    refill();
}

void ContactList::onItemCommand(ScrollView*, int index, int command) {
    if (index < 0 || index >= shownItems_.count()) {
        return;
    }
    if (command == kCommandRename) {
        startRename(index);
        return;
    }
    auto* item = static_cast<ContactItem*>(shownItems_[index]);
    if (item->contact() == nullptr) {
        return;
    }
    // The listener may run nested loops in which the row goes: the contact is held for the call.
    RosterElement* element = item->contact();
    element->addRef();
    const RosterElementContainer contact(element);
    // 0 is a click that hit no button: it becomes the chat command, except on an invitation, where
    // the listener gets the 0.
    if (command == 0 && !contact->invitation) {
        command = kCommandChat;
    }
    if (listener_ != nullptr) {
        listener_->onContactCommand(contact.get(), command);
    }
}

}  // namespace quorvalen
