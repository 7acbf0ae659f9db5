#pragma once

#include "app/ChatLines.h"
#include "app/Contacts.h"
#include "app/RosterElement.h"
#include "base/String.h"
#include "ui/toolkit/Rect.h"
#include "xmpp/XmppConnectionSettings.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace quorvalen {

class ChatHooks;
class ChatViewListener;
class ChatWindowView;
class EventSounds;
class JoinedRooms;
class MainWindowView;
class ToastStackView;
class XmppConnectionPort;
struct Settings;

/// What the chat concern asks of the controller that hosts it. Thread: UI thread.
class ChatHost {
public:
    virtual ~ChatHost() = default;
    /// The current connection, or null.
    virtual XmppConnectionPort* chatConnection() const = 0;
    /// The session is ready (signed in, roster and presence sent): the only state lines are sent in.
    virtual bool isSessionReady() const = 0;
    /// The main window, or null.
    virtual MainWindowView* chatMainWindow() const = 0;
    /// The user's own name from the own vCard; empty while unknown.
    virtual String ownFullName() const = 0;
    /// The element of the JID's bare part, made (outside the roster) when missing. Never null.
    virtual RosterElement* findOrCreateContact(const String& jid) = 0;
    /// Draws the element's row in the contact list again.
    virtual void refreshContact(RosterElement* element) = 0;
    /// Starts the blinking of the flashing windows' and the tray's icons, when it is not on yet.
    virtual void startBlinking() = 0;
    /// Hides the contact list's hover card.
    virtual void hideHoverCard() = 0;
};

/// What the chat concern is given (borrowed; each must outlive it).
struct ChatServices {
    /// A hidden chat window for the element reporting to the listener; null when none can be made.
    std::function<std::unique_ptr<ChatWindowView>(const RosterElementContainer&, ChatViewListener&)>
        makeWindow;
    EventSounds* sounds = nullptr;          ///< null: no sounds
    ToastStackView* toasts = nullptr;       ///< null: no toasts
    JoinedRooms* joinedRooms = nullptr;     ///< null: no rooms
    ChatHooks* hooks = nullptr;             ///< null: no bot, rooms or calls to hand on to
    Settings* settings = nullptr;           ///< the saved chat-window rectangle
    /// The service bot's bare JID.
    String botJid;
    /// The names JIDs are classified by: a telephone number at the gateway has no presence to tell of.
    XmppConnectionSettings jidNames;
    /// The renderers' tables; their language table gives the texts here too.
    ChatLineServices lines;
    /// Opens an http, https or mailto address with the desktop's handler; empty: such links open nothing.
    std::function<void(const String& url)> openWebOrMailUrl;
};

/// The chat windows: one per element the user talks to, found or made on demand, placed in the window
/// stacks and shown; the incoming messages, typing notifications and error messages of the connection; and
/// what the windows report (a line to send, closing, activation, typing).
///
/// Messages from JIDs without an element are dropped (except those of the own server, which gets an
/// element); typing and error notifications never make a window.
///
/// Thread: UI thread only (the controller posts the connection's events here). Ownership: owns the windows
/// (a window stays after it is closed, for the next message); borrows the host, the contacts, the listener
/// and the services.
class ChatWindows {
public:
    /// Colours of the lines.
    static constexpr uint32_t kGrey = 0x777777;
    static constexpr uint32_t kRed = 0xC00000;
    static constexpr uint32_t kBlack = 0x000000;
    /// A window with no saved rectangle, and one found with a zero size.
    static constexpr int kDefaultWidth = 400;
    static constexpr int kDefaultHeight = 280;
    static constexpr int kZeroSizeWidth = 420;
    /// How long a contact's closed window is kept for its next message, in seconds.
    static constexpr LocalTime kKeepClosedSeconds = 3600;

    ChatWindows(ChatServices services, ChatHost& host, ContactMap& contacts, ChatViewListener& listener);
    ~ChatWindows();
    ChatWindows(const ChatWindows&) = delete;
    ChatWindows& operator=(const ChatWindows&) = delete;

    /// The element a JID denotes: a joined room (the exact bare JID) or one of its occupants (the exact full
    /// room JID), else the contact of the lower-cased bare JID; null when none.
    RosterElement* findContact(const String& jid) const;
    /// The element's window, made (with its first presence line, not shown) when missing; null for null. A
    /// room's window made while the room has not let the user in yet gets that line from `roomEntered`.
    ChatWindowView* getChatView(RosterElement* element);
    /// The room has shown the user in it: its window, when made while the join waited, gets its first line.
    void roomEntered(RosterElement* room);
    /// The element's window when it has one.
    ChatWindowView* findChatView(const RosterElement* element) const;
    /// Places the element's window in a stack when it is in none, shows it without taking the focus, and
    /// activates it when asked.
    void showChatView(RosterElement* element, bool activate);
    /// Every window, by element.
    const std::map<RosterElementContainer, std::unique_ptr<ChatWindowView>>& views() const { return views_; }
    /// Deletes the element's window (it leaves its stack and hides without telling the listener); nothing
    /// when it has none.
    void destroyChatView(const RosterElement* element);
    /// The minute's housekeeping: deletes the closed windows (their element's chat is not open) of rooms and
    /// occupants at once, and those of contacts once `kKeepClosedSeconds` have passed since they were
    /// closed (at now, a local time).
    void destroyClosedViews(LocalTime now);

    // The connection's events.
    void onMessage(const String& from, const String& body);
    void onComposeStart(const String& from);
    void onComposeStop(const String& from);
    void onErrorMessage(const String& from, const String& code, const String& text);
    /// A resource of the element went unavailable: its window stops showing the peer typing when it talks
    /// to that resource (or to none) or the element is offline now.
    void onPeerUnavailable(const RosterElement* element, const String& from);

    // The windows' reports.
    void onSend(ChatWindowView& view, const String& text);
    void onClose(ChatWindowView& view);
    /// A chat window became the active one (a click in it, a chat torn off its stack): the window comes
    /// up over the hover card, which goes; unread marks, toasts and flashing for the contact end.
    void onActivated(ChatWindowView& view);
    void onTypingStart(ChatWindowView& view);
    void onTypingStop(ChatWindowView& view);
    /// A link of a page: a "conference:" link (prefix in any letter case) goes to the rooms' hook with the
    /// room JID after it; http, https and mailto addresses open with the desktop's handler; any other
    /// scheme (file, a program's own) is not followed.
    void onLinkClicked(ChatWindowView& view, const String& url);
    /// Destroys every window, which takes it out of its stack (a stack goes with its last window); the
    /// listener is not told, neither of the windows going nor of what the others do meanwhile (the focus
    /// and the activation move among them). Signing off does this, so a new session starts without old
    /// windows, and so does the destructor.
    void destroyAll();

    ChatLines& lines() { return lines_; }

private:
    void appendFirstLine(ChatWindowView& view, const RosterElement& element);
    /// A room the user asked to join and is not in yet.
    bool awaitsRoom(const RosterElement& element) const;
    /// Joins the current stack or starts a new one, at the first place that fits.
    void placeInStack(ChatWindowView& view, bool activate);
    void appendRoomText(ChatWindowView& view, const String& text, uint32_t color);
    void sendTypingState(ChatWindowView& view, bool typing);
    ChatHooks& hooks() const;

    ChatServices services_;
    ChatHost& host_;
    ContactMap& contacts_;
    ChatViewListener& listener_;
    ChatLines lines_;
    std::map<RosterElementContainer, std::unique_ptr<ChatWindowView>> views_;
    /// Room windows made while their join waited: until the room lets the user in, their first line would
    /// call a room online that may yet refuse the join.
    std::set<const RosterElement*> firstLineOwed_;
};

}  // namespace quorvalen
