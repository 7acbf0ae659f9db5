#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "platform/TextDirection.h"

namespace quorvalen {

class SmileyTable;
struct HeldText;

/// The last line written to a chat page, so that the next line of the same sender joins its run.
struct LastMessageInfo {
    /// Kinds of line.
    enum Kind : int { None = 0, Incoming = 1, Outgoing = 2, Info = 3 };

    String sender;  ///< as the renderer wrote it (escaped), the unescaped nickname for room lines
    String text;    ///< the plain message text
    LocalTime stamp = 0;
    int kind = None;  ///< 1 incoming or room line, 2 own line, 3 information line
};

/// What the chat-line renderers need of a conversation page: appending HTML and the record of the last
/// line. The chat page of the views implements it; tests use a recording fake.
///
/// Thread: UI thread only. Ownership: the renderers borrow the page for the call.
class ChatPageView {
public:
    virtual ~ChatPageView() = default;

    /// Writes an HTML fragment at the end of the page. With keepBottom the page then shows its bottom;
    /// without, it follows the new line only when the reader was at the bottom (within 40 pixels). The
    /// fragment's lines read in the direction given, the page's own with None, whatever the text in them.
    virtual void appendHtml(const String& html, bool keepBottom,
                            TextDirection direction = TextDirection::None) = 0;
    /// Keeps the rest of a long message for the reader (`nextPart`): returns the HTML of a link to write
    /// where the shown part ends. A click on it shows the next part of the rest in the link's place, as the
    /// shown part shows (its links, its smileys from the set given, which outlives the page, and for a
    /// sentence the program's words among the pieces of a peer's text), and a link to what is left after
    /// that, until the whole message shows.
    virtual String holdBack(const HeldText& rest, SmileyTable& smileys) = 0;
    virtual LastMessageInfo lastMessage() const = 0;
    virtual void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) = 0;
};

}  // namespace quorvalen
