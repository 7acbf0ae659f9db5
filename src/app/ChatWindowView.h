#pragma once

#include "app/ChatBlinkTarget.h"
#include "app/ChatPageView.h"
#include "app/RosterElement.h"
#include "base/LocalTime.h"
#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/Rect.h"

#include <optional>

namespace quorvalen {

class ChatWindowView;
class ContactListView;

/// What a chat window tells the controller about the user's actions in it.
///
/// Thread: UI thread. Ownership: the window borrows its listener, which outlives it. The listener may call
/// back into the window (clear its input, close it) from inside any of these, but must not delete it there.
class ChatViewListener {
public:
    virtual ~ChatViewListener() = default;
    /// Enter in the input with a non-empty text. The window keeps the text: the listener clears it with
    /// `setInputText` once the line is taken.
    virtual void onChatSend(ChatWindowView* view, const String& text) = 0;
    /// The window was closed (Esc in a one-to-one chat, the close button, the window manager). The window
    /// is hidden but not destroyed; the controller keeps it for the next message.
    virtual void onChatClose(ChatWindowView* view) = 0;
    /// The window became the active window.
    virtual void onChatActivated(ChatWindowView* view) = 0;
    /// A command on a contact: a button of the window's rows, an entry of the room menu, or a command of
    /// the room's occupant list (then `contact` is the occupant, else the window's own element).
    virtual void onContactCommand(RosterElement* contact, int command) = 0;
    /// The first change of the input after a pause.
    virtual void onChatTypingStart(ChatWindowView* view) = 0;
    /// More than 5 seconds passed since the last change of the input (told within a second after that).
    virtual void onChatTypingStop(ChatWindowView* view) = 0;
    /// A link of the conversation page was clicked ("conference:" links name a room to join).
    virtual void onChatLinkClicked(ChatWindowView* view, const String& url) = 0;
};

/// One conversation window, with a contact or a room, as the controller sees it: its page (the chat-line
/// renderers write through the `ChatPageView` base), its input, the peer's resource, the caption and its
/// typing indicator, flashing, showing and placing the window in the window stacks (the groups of docked
/// chat windows). The views' `ChatView` is the real one; controller tests use a recording fake.
///
/// Thread: UI thread only. Ownership: the controller owns its windows (deleting one takes it out of its
/// stack and hides it without telling the listener); the window holds a reference to its element. Errors:
/// none; window-system requests that fail are ignored.
class ChatWindowView : public ChatPageView, public ChatBlinkTarget {
public:
    ~ChatWindowView() override = default;

    /// The contact or room the window talks to; never null for a window made by the factory.
    virtual RosterElement* contact() const = 0;
    /// The window tells its listener nothing from now on. The controller calls it on every window before it
    /// deletes them together: each window going moves the focus and the activation among the others, whose
    /// reports would reach a controller being taken down.
    virtual void detachListener() = 0;

    // The page.
    /// Back to the start page (the style and one empty line); the last-line record is kept.
    virtual void clearPage() = 0;

    // The input.
    virtual void setInputText(const String& text) = 0;
    virtual String inputText() const = 0;
    /// True from the first change of the input after a pause until the stop is told, a line is sent or
    /// the window is closed.
    virtual bool isTyping() const = 0;

    // The peer.
    /// The full JID of the peer's resource that last wrote or changed presence.
    virtual void setPeerJid(const String& jid) = 0;
    virtual String peerJid() const = 0;
    /// Where messages and chat states go: the peer JID while the contact's resource map holds it, else the
    /// contact's bare JID.
    virtual String targetJid() const = 0;
    /// The peer is composing: the caption says "<name> is typing" and the keyboard icon shows in the input
    /// row. Nothing when unchanged.
    virtual void setPeerTyping(bool typing) = 0;
    virtual bool peerTyping() const = 0;

    // The caption and the window.
    /// Takes the contact's name (also the window title), status text and presence icon again.
    virtual void updateCaption() = 0;
    /// Rebuilds the tool row and the call row from the room's or the contact's call's state (a topic, nick,
    /// affiliation or call change).
    virtual void updateButtons() {}
    /// Flashes the window's stack in the task bar (or stops it). Nothing when unchanged; stored but not shown
    /// while the window is in no stack.
    void setFlashing(bool on) override = 0;
    bool isFlashing() const override = 0;
    /// Shrunk to its caption inside a stack.
    virtual bool isCollapsed() const = 0;
    /// The window's rectangle on the screen.
    virtual Rect windowRect() const = 0;
    /// Expands a collapsed window in place, then moves and sizes it without activating it.
    virtual void setWindowRect(const Rect& rect) = 0;
    /// The least width the window can be given (a room's is wider: its occupant list beside the page).
    virtual int leastWidth() const = 0;
    /// Shows the window without activating it; in a minimized stack, in its place there, the stack staying
    /// minimized.
    virtual void showNoActivate() = 0;
    /// Makes the window the active window (its input gets the focus).
    virtual void activate() = 0;
    virtual bool isShown() const = 0;
    /// The window is the active (foreground) window.
    virtual bool isActive() const = 0;
    /// No other window covers any part of it.
    virtual bool isUnobscured() const = 0;
    /// Leaves its stack, hides and tells `onChatClose`; the object stays. (Not `close`: that is the
    /// widget's own.)
    virtual void closeWindow() = 0;
    /// When it was closed last; 0 before the first close.
    virtual LocalTime closedAt() const = 0;
    /// A room's window: the list of the room's occupants beside the page; null for other windows (and a
    /// room window without a list).
    virtual ContactListView* occupantListView() const { return nullptr; }

    // Window stacks. The stack queries that are not about this window are asked of any window.
    virtual bool isInStack() const = 0;
    /// The rectangle of the stack that receives new chat windows; none without one.
    virtual std::optional<Rect> currentStackRect() const = 0;
    /// Whether a window of that rectangle added at the bottom of the current stack keeps it above the work
    /// area's bottom; with collapsed, as if every member were collapsed. False without a current stack.
    virtual bool currentStackFits(const Rect& rect, bool collapsed) const = 0;
    /// The rectangles of every stack.
    virtual Vector<Rect> stackRects() const = 0;
    /// Moves the current stack's left and right edges (its top stays): a stack narrower than a window about
    /// to join takes the span the controller chose for it. Nothing without a current stack.
    virtual void widenCurrentStack(int left, int right) = 0;
    /// Appends the window at the bottom of the current stack (nothing without one). The stack takes its new
    /// size with the fit that follows (fitStack), or on the next turn of the event loop without one: the
    /// window joining and the fit change the stack once.
    virtual void joinCurrentStack() = 0;
    /// Puts the window into a new stack of its own, which becomes the current stack.
    virtual void startStack() = 0;
    /// The window's stack changed: the caption takes the look of a first or a lower member.
    virtual void stackChanged() = 0;
    virtual bool isStackMinimized() const = 0;
    virtual void restoreStack() = 0;
    virtual void bringStackToTop() = 0;
    /// The stack takes its title from its active member and fits above the work area's bottom.
    virtual void fitStack() = 0;
};

}  // namespace quorvalen
