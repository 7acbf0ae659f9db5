/*
 * Builds the HTML of each chat line and hands it to the page. The public methods prepare the
 * sender, avatar, colours or sentence, and then go through a shared private renderer for messages,
 * information lines or room lines. That renderer picks a skin template, fills it with the output
 * of messageHtml, appends the result and records the line on the page. The record is the only
 * state carried between lines: it decides whether the next one continues a run, so it has to be
 * read before the new line is recorded.
 */
#include "app/ChatLines.h"

#include "app/ChatPageView.h"
#include "app/MessageHtml.h"
#include "base/BidiIsolation.h"
#include "base/HexText.h"
#include "base/TextUtils.h"
#include "base/TimeFormat.h"
#include "base/XmlEscape.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/HtmlTemplate.h"
#include "data/LanguageTable.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"
#include "platform/TextDirection.h"

#include <utility>

namespace quorvalen {

namespace {

constexpr int kSmallAvatar = 0;

/// Language texts of the room events, by kind.
constexpr int kJoinedText = 200;
/// "Error", before an error's code.
constexpr int kErrorText = 339;
/// "has set the topic to:" and "The topic is:".
constexpr int kTopicSetText = 198;
constexpr int kTopicIsText = 199;

constexpr uint32_t kJoinColor = 0x5AA05A;
constexpr uint32_t kLeaveColor = 0xA0A05A;

}  // namespace

// The services are borrowed from program-wide instances. The clock is a function and not a value,
// so each line is stamped with the time at which it is written.
ChatLineServices ChatLineServices::program() {
    ChatLineServices services;
    services.skin = &SkinTemplates::instance();
    services.smileys = &SmileyTable::instance();
    services.avatars = &AvatarStore::instance();
    services.texts = &LanguageTable::instance();
    services.now = currentLocalTime;
    return services;
}

ChatLines::ChatLines(ChatLineServices services) : services_(std::move(services)) {}

// Drops the two leading digits, which belong to the unused top byte: 0x5AA05A is written as
// 005aa05a and becomes #5aa05a.
String ChatLines::colorText(uint32_t color) {
    return String(u"#") + hex32(color).substring(2);
}

// Escaping comes last, so that it covers whatever the two inner steps leave in the name.
String ChatLines::senderText(const String& name) {
    return htmlEscape(isolated(lineText(name)));
}

String ChatLines::messageHtml(const String& text, ChatPageView& page, LineText kind) const {
    // A sentence of the program's is no isolate of its own: the isolates of its peer pieces stand at the
    // line's outer level, as a sender's name and message do, where a copy of the page knows them as its own.
    HeldText whole;
    whole.text = text;
    whole.sentence = kind == LineText::OwnSentence;
    TextPart part = nextPart(whole, *services_.smileys);
    // Only a long text leaves a rest. The page keeps it and returns the HTML of a link, which has
    // to stand directly after the shown part because a click puts the next part in its place.
    if (part.rest.has_value()) {
        part.html += page.holdBack(*part.rest, *services_.smileys);
    }
    return part.html;
}

// Expects sender as senderText wrote it, since it goes into the template as it is and is compared
// with the recorded one. Two incoming lines from one sender give IncomingFirst and then
// IncomingNext; an information line between them changes the recorded kind, so the second starts
// with IncomingFirst again.
void ChatLines::appendMessage(const String& text, ChatPageView& page, const String& sender,
                              const String& avatar, int kind) {
    const bool own = kind == LastMessageInfo::Outgoing;
    const LastMessageInfo last = page.lastMessage();
    const bool sameRun = last.kind == kind && last.sender == sender;
    const SkinSlot slot = own ? (sameRun ? SkinSlot::OutgoingNext : SkinSlot::OutgoingFirst)
                              : (sameRun ? SkinSlot::IncomingNext : SkinSlot::IncomingFirst);
    // The direction is taken from the plain text, because the letters of the HTML tags would
    // otherwise count as the first strong ones.
    page.appendHtml(fillTemplate(services_.skin->text(slot), {{String(u"%sender%"), sender},
                                                              {String(u"%message%"), messageHtml(text, page)},
                                                              {String(u"%avatar%"), htmlImageUrl(avatar)}}),
                    own, firstStrongDirection(text.units()));
    page.setLastMessage(sender, text, kind, services_.now());
}

// Runs are compared by the shown first word, so a contact renamed from "Ann Lee" to "Ann Moor"
// still continues the same run.
void ChatLines::appendIncomingMessage(const String& text, ChatPageView& page, const String& name,
                                      const AvatarContact* contact) {
    appendMessage(text, page, senderText(firstWord(name)),
                  services_.avatars->getContactAvatarPath(contact, true, kSmallAvatar),
                  LastMessageInfo::Incoming);
}

void ChatLines::appendOutgoingMessage(const String& text, ChatPageView& page, const String& ownName,
                                      const String& ownBareJid, const String& ownPhotoHash) {
    // There are two ways to the built-in picture: the user has no photo hash, or no path comes
    // back for the hash.
    String avatar = ownPhotoHash.isEmpty() ? String() : getAvatarPath(ownPhotoHash, kSmallAvatar);
    if (avatar.isEmpty()) {
        avatar = getDefaultAvatarPath(0, kSmallAvatar);
    }
    // Own lines always scroll to the bottom: the user has just sent this one.
    appendMessage(text, page, senderText(ownName.isEmpty() ? ownBareJid : ownName), avatar,
                  LastMessageInfo::Outgoing);
}

void ChatLines::appendInfoLine(const String& text, ChatPageView& page, uint32_t color) {
    appendInfoLine(text, LineText::PeerMessage, page, color);
}

void ChatLines::appendInfoSentence(const String& sentence, ChatPageView& page, uint32_t color) {
    appendInfoLine(sentence, LineText::OwnSentence, page, color);
}

// The empty sender and the Info kind recorded at the end make the next message open with its full
// header, even when its sender also wrote the line before the notice.
void ChatLines::appendInfoLine(const String& text, LineText kind, ChatPageView& page, uint32_t color) {
    const SkinSlot slot =
        page.lastMessage().kind == LastMessageInfo::Info ? SkinSlot::Info : SkinSlot::InfoWithBreak;
    page.appendHtml(
        fillTemplate(services_.skin->text(slot), {{String(u"%message%"), messageHtml(text, page, kind)},
                                                  {String(u"%color%"), colorText(color)}}),
        false, firstStrongDirection(text.units()));
    page.setLastMessage(String(), text, LastMessageInfo::Info, services_.now());
}

String ChatLines::errorSentence(const String& text, const String& code) const {
    // A bounced message stands first, in brackets, as an isolate the connection put it in (`FastXmpp`): it is
    // a piece of its own beside the error text, and the brackets are the program's.
    String bounced;
    String error = text;
    if (text.startsWith(String(u"[\u2068"))) {
        int depth = 0;
        for (int i = 1; i < text.length(); ++i) {
            const char16_t unit = text.charAt(i);
            depth += opensIsolate(unit) ? 1 : unit == kPopDirectionalIsolate ? -1 : 0;
            if (depth == 0) {
                if (text.substring(i + 1).startsWith(String(u"] "))) {
                    bounced = String(u"[") + text.substring(1, i + 1) + String(u"] ");
                    error = text.substring(i + 3);
                }
                break;
            }
        }
    }
    return bounced + isolated(error) + String(u" [") + services_.texts->getLangString(kErrorText) +
           String(u" ") + isolated(code) + String(u"]");
}

String ChatLines::statusSentence(const String& name, const String& status) {
    return isolatedName(firstWord(name)) + String(u": ") + isolated(status);
}

String ChatLines::actionSentence(const String& nickname, const String& action) {
    return String(u"*") + isolatedName(nickname) + String(u" ") + isolated(action);
}

String ChatLines::topicSentence(const String& nickname, const String& topic) const {
    return nickname.isEmpty()
               ? services_.texts->getLangString(kTopicIsText) + String(u" ") + isolated(topic)
               : isolatedName(nickname) + String(u" ") + services_.texts->getLangString(kTopicSetText) +
                     String(u" ") + isolated(topic);
}

void ChatLines::appendRoomLine(const String& text, const String& nickname, ChatPageView& page,
                               const String& timestamp, uint32_t timestampColor, uint32_t nicknameColor,
                               uint32_t messageColor, bool bold) {
    appendRoomLine(text, LineText::PeerMessage, nickname, page, timestamp, timestampColor, nicknameColor,
                   messageColor, bold, firstStrongDirection(text.units()));
}

// The nickname stays empty because any name already stands inside the sentence. For a "/me" line,
// message holds only the action, so neither the asterisk nor the name decides the direction.
void ChatLines::appendRoomSentence(const String& sentence, ChatPageView& page, const String& timestamp,
                                   uint32_t timestampColor, uint32_t nicknameColor, uint32_t messageColor,
                                   bool bold, const String& message) {
    appendRoomLine(sentence, LineText::OwnSentence, String(), page, timestamp, timestampColor, nicknameColor,
                   messageColor, bold,
                   firstStrongDirection((message.isEmpty() ? sentence : message).units()));
}

void ChatLines::appendRoomLine(const String& text, LineText kind, const String& nickname, ChatPageView& page,
                               const String& timestamp, uint32_t timestampColor, uint32_t nicknameColor,
                               uint32_t messageColor, bool bold, TextDirection direction) {
    String message = messageHtml(text, page, kind);
    // The tags are added after the conversion, which would otherwise escape them. They also
    // enclose the link to a held-back rest.
    if (bold) {
        message = String(u"<b>") + message + String(u"</b>");
    }
    page.appendHtml(fillTemplate(services_.skin->text(SkinSlot::RoomLine),
                                 {{String(u"%timestamp%"), xmlEscape(timestamp)},
                                  {String(u"%nickname%"), senderText(nickname)},
                                  {String(u"%message%"), message},
                                  {String(u"%timestampColor%"), colorText(timestampColor)},
                                  {String(u"%nicknameColor%"), colorText(nicknameColor)},
                                  {String(u"%messageColor%"), colorText(messageColor)}}),
                    false, direction);
    // Room lines are recorded as Incoming, so an information line after one takes the template
    // with a break.
    page.setLastMessage(nickname, text, LastMessageInfo::Incoming, services_.now());
}

void ChatLines::appendRoomEvent(const String& nickname, int kind, ChatPageView& page, const String& extra) {
    // The range check also keeps the text number valid: the kinds 1 to 5 map to the texts 200 to
    // 204. A nick change without the new nick would end in mid-sentence, so it is dropped.
    if (kind < Joined || kind > Banned || (kind == NickChanged && extra.isEmpty())) {
        return;
    }
    // The nickname and the extra text come from peers: each is an isolate of its own within the line.
    String line =
        isolatedName(nickname) + String(u" ") + services_.texts->getLangString(kJoinedText + kind - Joined);
    if (kind == NickChanged) {
        line += String(u" ") + isolatedName(extra);
    } else if (kind != Left && !extra.isEmpty()) {
        // The extra text of a Left event is ignored, so a reason given on leaving does not show.
        line += String(u" (") + isolated(extra) + String(u") ");
    }
    const uint32_t color = kind == Joined || kind == NickChanged ? kJoinColor : kLeaveColor;
    const LocalTime now = services_.now();
    appendRoomSentence(line, page, String(u"[") + formatHourMinute(now) + String(u"]"), color, color, color,
                       false);
}

}  // namespace quorvalen
