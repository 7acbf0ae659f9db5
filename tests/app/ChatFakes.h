/*
 * Lets a test run chat code with no real windows, sounds or network: the overrides record their
 * arguments in public fields, answer from fields the test can set beforehand, or give a fixed
 * answer. Windows built on the same FakeStacks share it by reference, so a stack started by one
 * window is the current stack the next one sees. Calls of different kinds often go into one list
 * of strings with a leading word, which keeps their order relative to each other checkable.
 */
#pragma once

// Recording fakes of what the chat concern talks to: its windows and the stacks they sit in, the main
// window, the connection, the sounds, the toasts, the joined rooms and the hooks of the bot, rooms and calls.
#include "ConnectionFakes.h"
#include "NullChatListener.h"

#include "app/ChatHooks.h"
#include "app/ChatWindowView.h"
#include "app/ContactListView.h"
#include "app/EventSounds.h"
#include "app/JoinedRooms.h"
#include "app/MainWindowView.h"
#include "app/ToastStackView.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvalen {

/// The screen's window stacks as the chat windows see them.
struct FakeStacks {
    // Empty while there is no current stack; the test sets it, or `startStack` does from the
    // starting window's rectangle.
    std::optional<Rect> current;
    bool currentFits = false;
    std::vector<Rect> all;
    /// The spans the current stack was widened to.
    std::vector<std::pair<int, int>> widened;
    // Both counters add up over the windows that share this object, so they do not tell which
    // window joined or started.
    int joined = 0;
    int started = 0;
};

/// A chat window that records its lines and what the controller asks of it.
class FakeChatWindow : public ChatWindowView {
public:
    // The window keeps its own container for the contact but only a reference to the stacks, so
    // the FakeStacks must outlive it.
    FakeChatWindow(RosterElementContainer contact, FakeStacks& stacks)
        : contact_(std::move(contact)), stacks_(stacks) {}
    // The callback runs in the destructor's body, before the members are destroyed, so it can
    // still read this window's fields.
    ~FakeChatWindow() override {
        if (onDestroyed) {
            onDestroyed();
        }
    }

    // Both lists grow together, so `directions[i]` belongs to `lines[i]`. The unnamed flag is
    // dropped and cannot be checked through this fake.
    void appendHtml(const String& html, bool, TextDirection direction) override {
        lines.push_back(html.toUtf8());
        directions.push_back(direction);
    }
    // The same link comes back for any text and the held text is not kept, so a test can see that
    // something was held back but not what.
    String holdBack(const HeldText&, SmileyTable&) override { return String(u"<a href=\"more\">more</a>"); }
    LastMessageInfo lastMessage() const override { return last; }
    // The record's order differs from the parameters': the stamp comes before the kind. Clearing
    // the page leaves this record as it is.
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override {
        last = {sender, text, stamp, kind};
    }
    RosterElement* contact() const override { return contact_.get(); }
    void detachListener() override { listening = false; }
    void clearPage() override {
        lines.clear();
        directions.clear();
    }
    void setInputText(const String& text) override { input = text; }
    String inputText() const override { return input; }
    bool isTyping() const override { return typing; }
    void setPeerJid(const String& jid) override { peer = jid; }
    String peerJid() const override { return peer; }
    String targetJid() const override { return peer.isEmpty() ? contact_->jid : peer; }
    // Counts calls, not changes of value: setting true twice gives 2, which lets a test catch a
    // repeated call.
    void setPeerTyping(bool on) override {
        peerIsTyping = on;
        ++typingChanges;
    }
    bool peerTyping() const override { return peerIsTyping; }
    void updateCaption() override {}
    void setFlashing(bool on) override {
        flashing = on;
        ++flashChanges;
    }
    bool isFlashing() const override { return flashing; }
    void showBlinkPhase(bool on) override { blinkPhases.push_back(on); }
    bool isCollapsed() const override { return collapsed; }
    Rect windowRect() const override { return rect; }
    // Keeps the moves in order. A test that assigns `rect` directly sets a starting place without
    // leaving an entry here.
    void setWindowRect(const Rect& r) override {
        rect = r;
        placements.push_back(r);
    }
    int leastWidth() const override { return least; }
    void showNoActivate() override { shown = true; }
    // Other windows keep their `active` flag, so a test with several windows must clear the old
    // one itself.
    void activate() override {
        shown = true;
        active = true;
        ++activations;
    }
    bool isShown() const override { return shown; }
    bool isActive() const override { return active; }
    bool isUnobscured() const override { return shown && !covered; }
    // Only hides: the object lives on, `onDestroyed` does not run, and `active` and `closedTime`
    // keep their values.
    void closeWindow() override { shown = false; }
    LocalTime closedAt() const override { return closedTime; }
    ContactListView* occupantListView() const override { return occupants; }
    bool isInStack() const override { return inStack; }
    std::optional<Rect> currentStackRect() const override { return stacks_.current; }
    // Without a current stack this is false even when `currentFits` is true. The offered rectangle
    // is ignored, so the test decides the fit.
    bool currentStackFits(const Rect&, bool) const override { return stacks_.current && stacks_.currentFits; }
    Vector<Rect> stackRects() const override { return Vector<Rect>(stacks_.all); }
    // The request is recorded, but `current` keeps its old rectangle.
    void widenCurrentStack(int left, int right) override { stacks_.widened.push_back({left, right}); }
    void joinCurrentStack() override {
        inStack = true;
        ++stacks_.joined;
    }
    // Takes the window's rectangle as it is now, so the window must be placed before this call; a
    // later move does not update the stack's entries.
    void startStack() override {
        inStack = true;
        ++stacks_.started;
        stacks_.current = rect;
        stacks_.all.push_back(rect);
    }
    void stackChanged() override {}
    bool isStackMinimized() const override { return minimized; }
    void restoreStack() override { minimized = false; }
    void bringStackToTop() override {}
    void fitStack() override { ++fits; }

    /// The page's whole text, lines joined.
    std::string page() const {
        // Nothing is put between lines: "ab" and "cd" give "abcd", so a search can match across
        // the border of two lines.
        std::string all;
        for (const std::string& line : lines) {
            all += line;
        }
        return all;
    }

    std::vector<std::string> lines;
    /// The direction each line was written in.
    std::vector<TextDirection> directions;
    LastMessageInfo last;
    String input;
    bool typing = false;
    String peer;
    bool peerIsTyping = false;
    int typingChanges = 0;
    bool flashing = false;
    std::vector<bool> blinkPhases;
    int flashChanges = 0;
    bool collapsed = false;
    Rect rect;
    int least = 240;
    std::vector<Rect> placements;
    bool shown = false;
    bool active = false;
    bool covered = false;
    int activations = 0;
    /// How often its stack was fitted to the work area (which opens the stack's active chat).
    int fits = 0;
    bool inStack = false;
    bool minimized = false;
    LocalTime closedTime = 0;
    // Borrowed: the test keeps the list alive for as long as the window may be asked for it. Null
    // means the window has no occupant list.
    ContactListView* occupants = nullptr;
    /// Until `detachListener`.
    bool listening = true;
    /// Runs as the window is deleted.
    std::function<void()> onDestroyed;

private:
    RosterElementContainer contact_;
    FakeStacks& stacks_;
};

/// A room window's occupant list: its rows hold references to their occupants, as the real list's do.
class FakeOccupantList : public ContactListView {
public:
    void setListener(ContactListListener*) override {}
    // Rows are keyed by the element's address, so adding the same element twice still leaves one
    // row. The new reference is taken before the old container is replaced, so the element's count
    // does not drop to zero in between.
    void addContact(RosterElement* contact, bool) override { rows[contact] = reference(contact); }
    // Erasing the row lets go of its reference, which may be the element's last. An element
    // without a row is ignored.
    void removeContact(RosterElement* contact, bool) override { rows.erase(contact); }
    // Works just as adding does, so an update of an element that has no row creates one.
    void updateContact(RosterElement* contact, bool) override { rows[contact] = reference(contact); }
    void queueChange(RosterElement*, int) override {}
    void clear() override { rows.clear(); }
    void refill() override {}
    bool changed() const override { return false; }
    int selection() const override { return -1; }
    void clearSelection() override {}
    void setFilter(const String&) override {}
    bool isListShown() const override { return true; }
    // Stored in parameter order and replaced on each call; an empty `options` means that no call
    // has come yet.
    void setOptions(bool showOffline, bool sortByStatus, bool showPictures, bool onePage) override {
        options = {showOffline, sortByStatus, showPictures, onePage};
    }
    void setGoogleWording(bool) override {}

    /// The nicknames of the rows, in name order.
    std::vector<std::string> names() const {
        // The map is ordered by address, which can differ from run to run, hence the sort. It
        // compares bytes, so "Zed" comes before "ann", and equal names are all kept.
        std::vector<std::string> out;
        for (const auto& [element, held] : rows) {
            out.push_back(element->name.toUtf8());
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    std::map<const RosterElement*, RosterElementContainer> rows;
    std::vector<bool> options;

private:
    // The count is raised before the raw pointer is wrapped, so the row holds a reference apart
    // from the caller's.
    static RosterElementContainer reference(RosterElement* contact) {
        contact->addRef();
        return RosterElementContainer(contact);
    }
};

/// A main window that only has a place and a work area.
class FakePlacedMainWindow : public MainWindowView {
public:
    Rect windowRect() const override { return rect; }
    void setWindowRect(const Rect& r) override { rect = r; }
    // The point is ignored: any place on the screen has the same work area, as with a single
    // monitor.
    Rect workAreaAt(int, int) const override { return work; }
    Rect primaryWorkArea() const override { return work; }
    void showWindow() override {}
    void hideWindow() override {}
    void minimizeWindow() override {}
    bool isWindowShown() const override { return true; }
    void setFace(Face) override {}
    bool setTrayIcon(int, const String&) override { return true; }
    void removeTrayIcon() override {}
    bool isTrayIconShown() const override { return true; }
    int showTrayMenu(const Vector<TrayMenuItem>&) override { return 0; }
    void showWindowStacks() override {}
    void destroyWindow() override {}

    Rect rect{800, 50, 1000, 700};
    Rect work{0, 0, 1024, 768};
};

/// A connection that records the targets and texts of chat sends and chat states.
class ChatConnection : public FakeConnection {
public:
    bool sendChatMessage(const String& jid, const String& body) override {
        sent.push_back("chat " + jid.toUtf8() + " " + body.toUtf8());
        return sendSucceeds;
    }
    bool sendGroupMessage(const String& room, const String& body) override {
        sent.push_back("group " + room.toUtf8() + " " + body.toUtf8());
        return sendSucceeds;
    }
    // Chat states go into the same list as the messages, so a test can check that "composing" came
    // before the "chat" entry.
    void sendComposing(const String& jid) override { sent.push_back("composing " + jid.toUtf8()); }
    void sendActive(const String& jid) override { sent.push_back("active " + jid.toUtf8()); }
    String getPhotoHash() const override { return {}; }

    // Decides the result of both the chat and the group sends; the chat states return nothing and
    // are unaffected.
    bool sendSucceeds = true;
};

class RecordingSounds : public EventSounds {
public:
    // Reports success even while a loop is on, so `played` lists the requests in order, whatever
    // else is sounding.
    bool playIfIdle(int id) override {
        played.push_back(id);
        return true;
    }
    // A second loop replaces the first in `looping`, and loops do not appear in `played`.
    bool playLoop(int id) override {
        looping = id;
        return true;
    }
    // Counts even when nothing is looping, and leaves `played` untouched.
    void stopAll() override {
        looping = 0;
        ++stops;
    }
    std::vector<int> played;
    /// The sound looping now; 0 for none.
    int looping = 0;
    int stops = 0;
};

class RecordingToasts : public ToastStackView {
public:
    void addChat(const RosterElementContainer& contact, const String& text) override {
        chats.push_back(contact->jid.toUtf8() + " " + text.toUtf8());
    }
    void addGroupChat(const RosterElementContainer& room, const RosterElementContainer& occupant, const String& from,
                      const String& text) override {
        groupChats.push_back(room->jid.toUtf8() + " " + (occupant ? occupant->name.toUtf8() : std::string("-")) +
                             " " + from.toUtf8() + " " + text.toUtf8());
    }
    void addCall(const RosterElementContainer& contact) override { calls.push_back(contact->jid.toUtf8()); }
    void addVideoCall(const RosterElementContainer& contact) override {
        calls.push_back("video " + contact->jid.toUtf8());
    }
    void closeAt(int) override {}
    // Only notes the request: `chats` keeps its entries, so the shown count does not go down.
    void removeForContact(const RosterElement* contact) override { removed.push_back(contact->jid.toUtf8()); }
    void removeAll() override {}
    // Counts the one-to-one chat toasts added so far; group chats and calls are left out.
    int shownCount() const override { return static_cast<int>(chats.size()); }

    std::vector<std::string> chats;
    std::vector<std::string> groupChats;
    std::vector<std::string> removed;
    std::vector<std::string> calls;
};

/// Rooms held in a plain map.
class FakeJoinedRooms : public JoinedRooms {
public:
    // The const method sees the map as const, so the cast gives callers the writable room the
    // interface asks for. The pointer stays valid while other rooms are added, since map entries
    // do not move, and ends when its own room is erased. An unknown address gives null.
    MucInfo* findRoom(const String& roomJid) const override {
        const auto found = rooms.find(roomJid);
        return found != rooms.end() ? const_cast<MucInfo*>(&found->second) : nullptr;
    }
    std::map<String, MucInfo> rooms;
};

// The hooks share one list, so the order of, say, "end call" and "closed" entries can be checked.
class RecordingHooks : public ChatHooks {
public:
    void runBotCommand(ChatWindowView&, const String& text) override {
        calls.push_back("bot " + text.toUtf8());
    }
    void roomWindowClosed(const String& roomJid) override { calls.push_back("closed " + roomJid.toUtf8()); }
    void joinRoomFromLink(const String& roomJid) override { calls.push_back("room link " + roomJid.toUtf8()); }
    void endCall(RosterElement* element) override { calls.push_back("end call " + element->jid.toUtf8()); }
    // Gives the same answer for any element, null included, as the argument is not looked at.
    bool callKeepsFlashing(const RosterElement*) const override { return keepFlashing; }

    std::vector<std::string> calls;
    bool keepFlashing = false;
};

}  // namespace quorvalen
