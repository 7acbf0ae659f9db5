#pragma once

#include "base/String.h"

namespace quorvalen {

class ChatPage;

/// Receives the clicked links of a chat page (its chat view routes "conference:" links to a room join and
/// others to the desktop). UI thread.
class ChatPageListener {
public:
    virtual ~ChatPageListener() = default;
    virtual void onChatLinkClicked(ChatPage* page, const String& url) = 0;
};

}  // namespace quorvalen
