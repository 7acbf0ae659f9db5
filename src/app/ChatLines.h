#pragma once

#include "base/LocalTime.h"
#include "base/String.h"
#include "platform/TextDirection.h"

#include <cstdint>
#include <functional>

namespace quorvalen {

class AvatarContact;
class AvatarStore;
class ChatPageView;
class LanguageTable;
class SkinTemplates;
class SmileyTable;

/// What the chat-line renderers read: the skin's templates, the smiley set, the avatar store, the texts and
/// the clock. `ChatLineServices::program()` gives the program's.
struct ChatLineServices {
    SkinTemplates* skin = nullptr;
    SmileyTable* smileys = nullptr;
    AvatarStore* avatars = nullptr;
    LanguageTable* texts = nullptr;
    std::function<LocalTime()> now;

    static ChatLineServices program();
};

/// The renderers of every line a chat page shows: messages of the peer and of the user, information lines
/// and the lines of a room. Each fills one template of the current skin, appends it to the page and records
/// it as the page's last line, so that consecutive lines of one sender share a header.
///
/// Texts passed in are plain text: message and information texts go through `messageToHtml`, senders and
/// nicknames are escaped; nothing reaches the page unescaped. Picture paths are written as file URLs.
///
/// One message costs the page a bounded amount of work, whatever it holds: its first kShownMessageLength
/// units show at once, the rest is held back by the page behind a "more" link (see `messageToHtml` for the
/// pictures and links). Each piece of peer text (a sender, a nickname, a message, a status) is an isolate of
/// its own, so that its direction marks cannot reorder the text around it, also in the program's own
/// sentences about a contact. A line reads in the direction of its message (of its own words for such a
/// sentence), or the page's where that has no letter of a direction; never in that of a sender's name.
///
/// Thread: UI thread only. Ownership: borrows the services and the pages.
class ChatLines {
public:
    /// Kinds of room event.
    enum RoomEvent : int { Joined = 1, Left = 2, NickChanged = 3, Kicked = 4, Banned = 5 };

    static constexpr uint32_t kErrorColor = 0xC00000;
    static constexpr uint32_t kBotCommandColor = 0x1E00FF;

    explicit ChatLines(ChatLineServices services);

    /// A message of the peer. The sender shown is the first word of name; the avatar is the contact's
    /// 40-pixel picture, or its built-in one. Keeps the bottom in view only when it was there.
    void appendIncomingMessage(const String& text, ChatPageView& page, const String& name,
                               const AvatarContact* contact);
    /// The user's own message, after it was sent: sender is ownName, or the bare JID when that is empty;
    /// the avatar is the picture of ownPhotoHash, or the small blue built-in one. Always scrolls to the
    /// bottom.
    void appendOutgoingMessage(const String& text, ChatPageView& page, const String& ownName,
                               const String& ownBareJid, const String& ownPhotoHash);
    /// A coloured notice (0xRRGGBB); a run of notices shares one break above it. The text is shown as one
    /// piece, as a peer's text is.
    void appendInfoLine(const String& text, ChatPageView& page, uint32_t color);
    /// A notice in the program's own words about a contact ("%s is online"), in which every piece of a
    /// peer's text (a name, a status text) already stands as an isolate of its own (`isolated`,
    /// `isolatedName`). The program's words read in order whatever the pieces hold (`sentenceToHtml`).
    void appendInfoSentence(const String& sentence, ChatPageView& page, uint32_t color);
    /// The program's sentences about a contact or a room, each piece of a peer's text in them an isolate of
    /// its own (a name on one line: `isolatedName`), so that none can reorder the program's words or turn the
    /// line's direction. A peer's error: "text [Error code]", or "[body] text [Error code]" for a bounced
    /// message, whose body the connection gives as an isolate of its own in brackets before the text.
    String errorSentence(const String& text, const String& code) const;
    /// A contact's status: "name: status", of the first word of the name.
    static String statusSentence(const String& name, const String& status);
    /// A "/me" line of a room: "*nickname action".
    static String actionSentence(const String& nickname, const String& action);
    /// A room's topic: "nickname has set the topic to: topic", or "The topic is: topic" without a nickname.
    String topicSentence(const String& nickname, const String& topic) const;
    /// A room message: "[timestamp] nickname message" in the three colours, the message bold when asked.
    void appendRoomLine(const String& text, const String& nickname, ChatPageView& page,
                        const String& timestamp, uint32_t timestampColor, uint32_t nicknameColor,
                        uint32_t messageColor, bool bold);
    /// A room line in the program's own words ("*nick waves", "nick has set the topic to: ...", an error),
    /// every piece of a peer's text in it an isolate of its own, with an empty nickname. It reads in the
    /// direction of message when one is given (what a "/me" line says its sender does), else of the program's
    /// words; never in that of a name.
    void appendRoomSentence(const String& sentence, ChatPageView& page, const String& timestamp,
                            uint32_t timestampColor, uint32_t nicknameColor, uint32_t messageColor, bool bold,
                            const String& message = String());
    /// A room event as a room line stamped with the time now: kinds `RoomEvent`, extra in brackets for
    /// joined, kicked and banned, the new nickname for NickChanged (nothing at all when it is empty). Any
    /// other kind shows nothing.
    void appendRoomEvent(const String& nickname, int kind, ChatPageView& page, const String& extra);

    /// "#" and the six lower-case hex digits of 0xRRGGBB.
    static String colorText(uint32_t color);
    /// A sender or nickname as page text: an isolate of its own, escaped, the apostrophe as "&#39;".
    static String senderText(const String& name);

private:
    /// How a line's text stands among the page's own: a peer's message as an isolate of its own, or a
    /// sentence of the program's that holds its peer pieces as isolates already (a room event).
    enum class LineText { PeerMessage, OwnSentence };
    /// The message as HTML (an isolate of its own for a peer's message); its part past kShownMessageLength
    /// held back by the page.
    String messageHtml(const String& text, ChatPageView& page, LineText kind = LineText::PeerMessage) const;
    /// A room line whose text is of that kind, in the direction given.
    void appendRoomLine(const String& text, LineText kind, const String& nickname, ChatPageView& page,
                        const String& timestamp, uint32_t timestampColor, uint32_t nicknameColor,
                        uint32_t messageColor, bool bold, TextDirection direction);
    void appendInfoLine(const String& text, LineText kind, ChatPageView& page, uint32_t color);
    /// A message line of the peer (kind Incoming) or the user (Outgoing), which joins the last line's run
    /// when that was of the same kind and sender.
    void appendMessage(const String& text, ChatPageView& page, const String& sender, const String& avatar,
                       int kind);

    ChatLineServices services_;
};

}  // namespace quorvalen
