#pragma once

#include "base/String.h"

namespace quorvalen {

class ChatWindowView;
class RosterElement;

/// What chat windows hand on to the concerns of the service bot, the rooms and the calls. The controller's
/// are a `ChatHookTable` that those concerns fill; `NullChatHooks` stands for a chat concern without them.
///
/// Thread: UI thread. Ownership: borrowed by the chat concern, which it must outlive.
class ChatHooks {
public:
    virtual ~ChatHooks() = default;
    /// A "#" line typed into the service bot's chat (already shown in the window); handled here, never sent.
    virtual void runBotCommand(ChatWindowView& view, const String& text) = 0;
    /// A room's window was closed: leave the room and hide the room's visible affiliation-list windows.
    virtual void roomWindowClosed(const String& roomJid) = 0;
    /// A "conference:" link of a chat page was clicked: record the room as visited and join it once the
    /// click's handler has returned. The room JID is the link's text after the prefix, as written.
    virtual void joinRoomFromLink(const String& roomJid) = 0;
    /// Ends the call with the element, when there is one.
    virtual void endCall(RosterElement* element) = 0;
    /// Whether a call with the element is incoming or has its microphone muted: such a window keeps
    /// flashing when it is activated.
    virtual bool callKeepsFlashing(const RosterElement* element) const = 0;
};

/// No bot, no rooms, no calls.
class NullChatHooks : public ChatHooks {
public:
    void runBotCommand(ChatWindowView&, const String&) override {}
    void roomWindowClosed(const String&) override {}
    void joinRoomFromLink(const String&) override {}
    void endCall(RosterElement*) override {}
    bool callKeepsFlashing(const RosterElement*) const override { return false; }
};

}  // namespace quorvalen
