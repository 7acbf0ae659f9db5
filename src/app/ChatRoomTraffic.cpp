// Chat rooms: the rooms' messages and topics, their occupants' presence and the rooms' errors.
#include "app/ChatLines.h"
#include "app/ChatRooms.h"
#include "app/ChatWindowView.h"
#include "app/ChatWindows.h"
#include "app/EventSounds.h"
#include "app/MessageHtml.h"
#include "app/ToastStackView.h"
#include "base/BidiIsolation.h"
#include "base/JidText.h"
#include "base/TextUtils.h"
#include "base/TimeFormat.h"
#include "base/XmlElement.h"
#include "xmpp/FastXmpp.h"

#include <algorithm>
#include <memory>

namespace quorvalen {

namespace {

constexpr int kTopicSetText = 198;
constexpr int kTopicIsText = 199;

/// The language text that names a room error, by its code; 0 for a code without one.
int errorTextOf(const String& code) {
    static const struct {
        const char* code;
        int text;
    } kTexts[] = {{"401", 229}, {"403", 230}, {"404", 231}, {"405", 232},
                  {"406", 233}, {"407", 234}, {"409", 235}, {"503", 236}};
    for (const auto& entry : kTexts) {
        if (code == String(entry.code)) {
            return entry.text;
        }
    }
    return 0;
}

/// A room's topic or an occupant's status as far as a page shows it, with "…" where it was cut: the
/// records, the captions and the hover cards keep no more of a peer's text than that.
String keptText(const String& text) {
    const int kept = shownLength(text, kShownMessageLength);
    return kept < text.length() ? text.substring(0, kept) + u"\u2026" : text;
}

}  // namespace

// The connection's thread: copies of the arguments go to the UI thread.

void ChatRooms::onXmppGroupMessage(const String& from, const String& body, const String& stamp,
                                   const String& subject) {
    services_.postEvent("MainForm::onXmppGroupMessage",
                        [this, from, body, stamp, subject = keptText(subject)] {
                            rpcOnXmppGroupMessage(from, body, stamp, subject);
                        });
}

void ChatRooms::onXmppGroupChatPresence(const XmlElement& presence) {
    auto parsed = std::make_shared<RoomPresence>(parseRoomPresence(presence));
    parsed->presence.status = keptText(parsed->presence.status);
    services_.postEvent("MainForm::onXmppGroupChatPresence", [this, parsed] { rpcOnXmppGroupChatPresence(*parsed); });
}

void ChatRooms::onXmppGroupChatError(const String& from, const String& code, const String& text) {
    services_.postEvent("MainForm::rpcOnXmppGroupChatError",
                        [this, from, code, text] { rpcOnXmppGroupChatError(from, code, text); });
}

void ChatRooms::onXmppMucList(const String& from, int kind, const XmlElement& query) {
    auto jids = std::make_shared<Vector<String>>();
    XmlElement scan = query;
    XmlElement item;
    while (scan.nextChild(item)) {
        jids->push_back(item.attribute("jid"));
    }
    std::sort(jids->begin(), jids->end());
    services_.postEvent("MainForm::rpcOnXmppMucList",
                        [this, from, kind, jids] { rpcOnXmppMucList(from, kind, *jids); });
}

// UI thread.

void ChatRooms::rpcOnXmppGroupMessage(const String& from, const String& bodyGiven, const String& stamp,
                                      const String& subject) {
    MucInfo* info = findRoom(bareJid(from));
    if (info == nullptr) {
        return;
    }
    const String nick = jidResource(from);
    // The nick is the sender's: one line, an isolate of its own between the program's brackets.
    String senderLabel = nick.isEmpty() ? String() : String(u"<") + isolatedName(nick) + u"> ";
    const LocalTime current = now();
    LocalTime time = current;
    if (!stamp.isEmpty()) {
        // A stamp that reads as no date at all is no history: the line is stamped now.
        if (const LocalTime sent = parseDelayStamp(stamp); sent != 0) {
            time = sent;
        }
    }
    const String timeText = formatDate(time) == formatDate(current) ? formatHourMinute(time) : formatDayMonthTime(time);
    const String timeLabel = String(u"[") + timeText + u"] ";

    String body = bodyGiven;
    // A line in the program's words ("/me", a topic), and what a "/me" line says its sender does.
    String sentence;
    String action;
    uint32_t nickColor = 0;
    uint32_t messageColor = 0;
    bool bold = false;
    bool alert = false;
    ShownRoomLines& shown = info->shownLines;
    if (subject.isEmpty()) {
        const bool history = time < info->joinedAt;
        if (history && shown.isRepeat(nick, bodyGiven)) {
            return;  // the page shows it from before the join
        }
        if (!history) {
            shown.endRejoin();  // the room is past its history
        }
        shown.add(nick, bodyGiven);
        if (const auto sender = info->occupants.find(from); sender != info->occupants.end()) {
            nickColor = static_cast<uint32_t>(sender->second->nickColor);
        }
        if (history) {
            // Sent by the room on joining: history never alerts, not even when it names the user.
            nickColor = kHistoryColor;
            messageColor = kHistoryColor;
        } else if (nick == info->nick) {
            nickColor = kOwnColor;
            noteEcho(*info, body);
        } else if (!info->nick.isEmpty() && body.indexOf(info->nick) >= 0) {
            messageColor = kMentionColor;
            bold = true;
            alert = true;
        }
        if (body.startsWith(String(u"/me "))) {
            // "*nick does this": the nick and what it does are the sender's, each an isolate of its own in
            // the line, which reads in the direction of what is done.
            senderLabel = String();
            action = body.substring(4);
            body = String(u"*") + nick + u" " + action;
            sentence = ChatLines::actionSentence(nick, action);
            messageColor = nickColor;
        }
    } else {
        const String topic = replaceAll(subject, String(u"\n"), String(u"\r\n"));
        // The topic ends the history of a join; one the page shows already is not written again.
        const bool repeated = shown.rejoining() && topic == info->topic;
        shown.endRejoin();
        if (repeated) {
            return;
        }
        info->room->statusText = topic;
        info->topic = topic;
        body = nick.isEmpty() ? lang(kTopicIsText) + u" " + topic : nick + u" " + lang(kTopicSetText) + u" " + topic;
        // The program's words about the nick and the topic, which are the room's: each an isolate of its own.
        sentence = host_.roomChats().lines().topicSentence(nick, topic);
        senderLabel = String();
        bold = true;
        nickColor = kTopicColor;
        messageColor = kTopicColor;
    }

    ChatWindows& chats = host_.roomChats();
    RosterElement* room = info->room.get();
    ChatWindowView* view = chats.getChatView(room);
    if (view == nullptr) {
        return;
    }
    if (sentence.isEmpty()) {
        chats.lines().appendRoomLine(body, senderLabel, *view, timeLabel, nickColor, nickColor, messageColor,
                                     bold);
    } else {
        chats.lines().appendRoomSentence(sentence, *view, timeLabel, nickColor, nickColor, messageColor, bold,
                                         action);
    }
    const bool foreground = view->isActive() && view->isShown();
    if (!foreground) {
        chats.showChatView(room, false);
        if (alert) {
            if (!view->isUnobscured() || view->isCollapsed()) {
                if (services_.toasts != nullptr) {
                    const auto sender = info->occupants.find(from);
                    // A "/me" line as the page shows it: the nick and what it does apart from the "*".
                    services_.toasts->addGroupChat(
                        info->room,
                        sender != info->occupants.end() ? sender->second : RosterElementContainer(), from,
                        sentence.isEmpty() ? body : sentence);
                }
                if (!room->unread) {
                    room->unread = true;
                    host_.refreshContact(room);
                }
            }
            if (!view->isFlashing()) {
                view->setFlashing(true);
            }
            host_.startBlinking();
        }
    }
    if (alert && services_.sounds != nullptr) {
        services_.sounds->playIfIdle(EventSounds::kMessageSound);
    }
    if (!subject.isEmpty()) {
        view->updateCaption();
    }
}

void ChatRooms::noteEcho(MucInfo& info, const String& body) {
    Vector<String>& lines = info.unechoedLines;
    if (lines.empty()) {
        return;
    }
    int echoed = 0;  // a text the room changed on its way still answers the oldest line
    for (int i = 0; i < lines.count(); ++i) {
        if (lines[i] == body) {
            echoed = i;
            break;
        }
    }
    lines.erase(lines.begin(), lines.begin() + echoed + 1);
}

void ChatRooms::rpcOnXmppGroupChatPresence(const RoomPresence& presence) {
    const String& from = presence.presence.from;
    MucInfo* info = findRoom(bareJid(from));
    if (info == nullptr) {
        return;
    }
    const String nick = jidResource(from);
    // Status code 110 marks the user's own presence, also under a nick the room chose for the user.
    const bool own = presence.isOwn() || (!nick.isEmpty() && nick == info->nick);
    const int show = presence.presence.show;
    RoomEventText event = roomEventOf(presence);

    RosterElement* occupant = nullptr;
    if (const auto found = info->occupants.find(from); found != info->occupants.end()) {
        occupant = found->second.get();
        // A repeated "joined" (a status change) or "left" is no event.
        if ((event.kind == ChatLines::Left && occupant->show == 0) ||
            (event.kind == ChatLines::Joined && occupant->show != 0)) {
            event.kind = 0;
        }
    } else {
        RosterElementContainer made(new RosterElement);
        made->nickColor = own ? static_cast<int>(kOwnColor) : info->nextNickColor();
        occupant = made.get();
        info->occupants.emplace(from, std::move(made));
    }
    occupant->jid = from;
    occupant->fullJid = from;
    occupant->network = kOccupantNetwork;
    occupant->notInRoster = true;
    occupant->name = nick;
    occupant->show = show;
    occupant->statusText = presence.presence.status;
    occupant->priority = presence.presence.priority;
    occupant->affiliation = presence.affiliation;
    occupant->role = presence.role;
    occupant->realJid = presence.realJid;
    // The user's own row offers no call: nobody calls themselves.
    occupant->voice = own ? false : presence.presence.voice;
    occupant->video = false;
    if (presence.presence.hasAvatarUpdate) {
        occupant->photoHash = presence.presence.photoHash;
    }

    if (own) {
        // The room's first word on the join: the user is in it now.
        const bool entered = show != 0 && !info->ownPresenceSeen && info->joinedAt > 0;
        if (show != 0) {
            info->ownPresenceSeen = true;
            info->nick = nick;
        }
        info->affiliation = presence.affiliation;
        info->role = presence.role;
        info->room->affiliation = presence.affiliation;
        info->room->role = presence.role;
        host_.refreshContact(info->room.get());
        if (entered) {
            host_.roomChats().roomEntered(info->room.get());
        }
    }
    host_.requestVCardIfNeeded(occupant);
    host_.refreshContact(occupant);

    if (event.kind == ChatLines::Kicked || event.kind == ChatLines::Banned) {
        if (ChatWindowView* view = host_.roomChats().getChatView(info->room.get())) {
            host_.roomChats().lines().appendRoomEvent(nick, event.kind, *view, event.text);
        }
        // Put out of the room: it is not joined any more, and a reconnection must not walk back in.
        if (own && presence.presence.show == 0) {
            markLeft(*info);
        }
    }
}

void ChatRooms::rpcOnXmppGroupChatError(const String& from, const String& code, const String& text) {
    MucInfo* info = findRoom(bareJid(from));
    if (info == nullptr) {
        return;
    }
    // An error before the room ever showed the user in it: the join was refused.
    const bool refused = info->joinedAt > 0 && !info->ownPresenceSeen;
    if (refused) {
        markLeft(*info);
    }
    ChatWindowView* view = host_.roomChats().findChatView(info->room.get());
    if (view == nullptr) {
        return;
    }
    const int known = errorTextOf(code);
    const String reason = known != 0 ? lang(known) : text;
    ChatLines& lines = host_.roomChats().lines();
    lines.appendInfoSentence(
        String(u"[") + formatHourMinute(now()) + u"] " + lines.errorSentence(reason, code), *view,
        kErrorColor);
    if (refused) {
        // The error alone would leave the user to guess whether the room is joined.
        host_.roomChats().lines().appendInfoLine(String(u"You are not in room ") + info->room->jid +
                                                     u": the room did not let you in. To try again, use "
                                                     u"\"Chat rooms\".",
                                                 *view, kRefusedColor);
    }
}

}  // namespace quorvalen
