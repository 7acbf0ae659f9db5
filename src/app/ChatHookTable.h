#pragma once

#include "app/ChatHooks.h"

#include <functional>

namespace quorvalen {

/// The chat windows' hooks as the controller keeps them: one entry per hook, which the service-bot, rooms
/// and calls concerns fill when they are set up (`MainForm::chatHooks`). An empty entry does what
/// `NullChatHooks` does: nothing, and no call keeps a window flashing.
///
/// Thread: UI thread; the entries run inside the chat windows' reports.
class ChatHookTable final : public ChatHooks {
public:
    /// A "#" line typed into the service bot's chat.
    std::function<void(ChatWindowView& view, const String& text)> onBotCommand;
    /// A room's window was closed.
    std::function<void(const String& roomJid)> onRoomWindowClosed;
    /// A "conference:" link was clicked; the room JID as the link wrote it.
    std::function<void(const String& roomJid)> onRoomLink;
    /// The element's window was closed: its call, if any, ends.
    std::function<void(RosterElement* element)> onEndCall;
    /// Whether the element's call keeps its window flashing when activated.
    std::function<bool(const RosterElement* element)> onCallKeepsFlashing;

    void runBotCommand(ChatWindowView& view, const String& text) override {
        if (onBotCommand) {
            onBotCommand(view, text);
        }
    }
    void roomWindowClosed(const String& roomJid) override {
        if (onRoomWindowClosed) {
            onRoomWindowClosed(roomJid);
        }
    }
    void joinRoomFromLink(const String& roomJid) override {
        if (onRoomLink) {
            onRoomLink(roomJid);
        }
    }
    void endCall(RosterElement* element) override {
        if (onEndCall) {
            onEndCall(element);
        }
    }
    bool callKeepsFlashing(const RosterElement* element) const override {
        return onCallKeepsFlashing && onCallKeepsFlashing(element);
    }
};

}  // namespace quorvalen
