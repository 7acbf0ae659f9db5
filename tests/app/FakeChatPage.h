/*
 * Stands in for a chat page: appended HTML and held-back text pile up in vectors for a test to
 * inspect, and the last message can be set and read back.
 */
#pragma once

#include "app/ChatPageView.h"
#include "app/MessageHtml.h"

#include <string>
#include <vector>

namespace quorvalen {

/// A chat page that records what the renderers append.
class FakeChatPage : public ChatPageView {
public:
    struct Line {
        std::string html;
        bool keepBottom;
        TextDirection direction;
    };

    void appendHtml(const String& html, bool keepBottom,
                    TextDirection direction = TextDirection::None) override {
        lines.push_back({html.toUtf8(), keepBottom, direction});
    }
    String holdBack(const HeldText& rest, SmileyTable&) override {
        heldBack.push_back(rest.text.toUtf8());
        return String(u"<a href=\"more\">more</a>");
    }
    LastMessageInfo lastMessage() const override { return last; }
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override {
        // The aggregate takes the stamp before the kind, the reverse of the parameter order.
        last = {sender, text, stamp, kind};
    }

    std::vector<Line> lines;
    std::vector<std::string> heldBack;
    LastMessageInfo last;
};

}  // namespace quorvalen
