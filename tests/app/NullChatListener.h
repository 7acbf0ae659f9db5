#pragma once

#include "app/ChatWindowView.h"

namespace quorvalen {

/// A listener of chat windows that takes no notice.
class NullChatListener : public ChatViewListener {
public:
    void onChatSend(ChatWindowView*, const String&) override {}
    void onChatClose(ChatWindowView*) override {}
    void onChatActivated(ChatWindowView*) override {}
    void onContactCommand(RosterElement*, int) override {}
    void onChatTypingStart(ChatWindowView*) override {}
    void onChatTypingStop(ChatWindowView*) override {}
    void onChatLinkClicked(ChatWindowView*, const String&) override {}
};

}  // namespace quorvalen
