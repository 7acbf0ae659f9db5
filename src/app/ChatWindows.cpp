#include "app/ChatWindows.h"

#include "app/ChatHooks.h"
#include "app/ChatWindowView.h"
#include "app/ElementAvatar.h"
#include "app/EventSounds.h"
#include "app/JoinedRooms.h"
#include "app/MainWindowView.h"
#include "app/ToastStackView.h"
#include "app/XmppConnectionPort.h"
#include "base/BidiIsolation.h"
#include "base/DebugOutput.h"
#include "base/JidText.h"
#include "base/TextUtils.h"
#include "base/TimeFormat.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/StackPlan.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"

#include <algorithm>
#include <utility>

namespace quorvalen {

namespace {

constexpr int kRoomNetwork = 1;
constexpr int kOccupantNetwork = 11;

constexpr int kShowOffline = 0;
constexpr int kShowDnd = 2;

String replaced(const String& text, const char16_t* placeholder, const String& value) {
    return replaceAll(text, String(placeholder), value);
}

/// A rectangle of that size centred in the work area.
Rect centred(const Rect& work, int width, int height) {
    // The work area's own origin counts: with a panel at the left or the top the window would otherwise
    // land partly off the area.
    const int left = work.left + (work.width() - width) / 2;
    const int top = work.top + (work.height() - height) / 2;
    return {left, top, left + width, top + height};
}

/// Every pixel of the rectangle lies in the area: an edge on the area's own edge is inside (both have their
/// right and bottom edges just past their last pixels).
bool liesWithin(const Rect& rect, const Rect& area) {
    return rect.left >= area.left && rect.top >= area.top && rect.right <= area.right &&
           rect.bottom <= area.bottom;
}

RosterElementContainer reference(RosterElement* element) {
    element->addRef();
    return RosterElementContainer(element);
}

NullChatHooks nullHooks;

}  // namespace

ChatWindows::ChatWindows(ChatServices services, ChatHost& host, ContactMap& contacts,
                         ChatViewListener& listener)
    : services_(std::move(services)),
      host_(host),
      contacts_(contacts),
      listener_(listener),
      lines_(services_.lines) {}

ChatWindows::~ChatWindows() {
    // The windows go while this object is whole, and silenced first, as when signing off.
    destroyAll();
}

ChatHooks& ChatWindows::hooks() const { return services_.hooks != nullptr ? *services_.hooks : nullHooks; }

RosterElement* ChatWindows::findContact(const String& jid) const {
    const String bare = bareJid(jid);
    if (services_.joinedRooms != nullptr) {
        if (MucInfo* room = services_.joinedRooms->findRoom(bare)) {
            if (jid == bare) {
                return room->room.get();
            }
            const auto occupant = room->occupants.find(jid);
            if (occupant != room->occupants.end()) {
                return occupant->second.get();
            }
        }
    }
    const auto found = contacts_.find(bare);
    return found != contacts_.end() ? found->second.get() : nullptr;
}

ChatWindowView* ChatWindows::findChatView(const RosterElement* element) const {
    for (const auto& [key, view] : views_) {
        if (key.get() == element) {
            return view.get();
        }
    }
    return nullptr;
}

void ChatWindows::destroyChatView(const RosterElement* element) {
    for (auto it = views_.begin(); it != views_.end(); ++it) {
        if (it->first.get() == element) {
            // Out of the map first: deleting the window may run code that looks the element's window up.
            std::unique_ptr<ChatWindowView> view = std::move(it->second);
            views_.erase(it);
            firstLineOwed_.erase(element);
            view.reset();
            return;
        }
    }
}

void ChatWindows::destroyClosedViews(LocalTime now) {
    Vector<const RosterElement*> closed;
    for (const auto& [element, view] : views_) {
        if (element->chatOpen) {
            continue;
        }
        const bool room = element->network == kRoomNetwork || element->network == kOccupantNetwork;
        if (room || now - view->closedAt() >= kKeepClosedSeconds) {
            closed.push_back(element.get());
        }
    }
    for (const RosterElement* element : closed) {
        destroyChatView(element);
    }
}

ChatWindowView* ChatWindows::getChatView(RosterElement* element) {
    if (element == nullptr) {
        return nullptr;
    }
    if (ChatWindowView* existing = findChatView(element)) {
        return existing;
    }
    RosterElementContainer key = reference(element);
    std::unique_ptr<ChatWindowView> made =
        services_.makeWindow ? services_.makeWindow(key, listener_) : nullptr;
    if (made == nullptr) {
        return nullptr;
    }
    ChatWindowView* view = made.get();
    views_.emplace(std::move(key), std::move(made));
    if (awaitsRoom(*element)) {
        firstLineOwed_.insert(element);
    } else {
        appendFirstLine(*view, *element);
    }
    return view;
}

bool ChatWindows::awaitsRoom(const RosterElement& element) const {
    if (element.network != kRoomNetwork || services_.joinedRooms == nullptr) {
        return false;
    }
    const MucInfo* room = services_.joinedRooms->findRoom(element.jid);
    return room != nullptr && room->joinedAt > 0 && !room->ownPresenceSeen;
}

void ChatWindows::roomEntered(RosterElement* room) {
    if (firstLineOwed_.erase(room) == 0) {
        return;
    }
    if (ChatWindowView* view = findChatView(room)) {
        appendFirstLine(*view, *room);
    }
}

void ChatWindows::appendFirstLine(ChatWindowView& view, const RosterElement& element) {
    // The name and the status text are the contact's, the rest the program's own words: each of the contact's
    // pieces is an isolate of its own, so that a direction mark in it stays inside it.
    if (!element.statusText.isEmpty()) {
        lines_.appendInfoSentence(ChatLines::statusSentence(element.name, element.statusText), view, kGrey);
        return;
    }
    String text;
    uint32_t color = kGrey;
    switch (element.show) {
    case kShowOffline:
        // A telephone number at the gateway never comes online: the line would promise messages it never
        // gets and stand over every call to the number.
        if (element.network == network::kTelephone ||
            jidNetwork(element.jid, services_.jidNames) == network::kTelephone) {
            return;
        }
        text = u"%s is offline. You can still send this person messages and they will receive them the next "
               u"time they are online.";
        break;
    case kShowDnd:
        text = u"%s is busy";
        color = kRed;
        break;
    case 3:
    case 5: text = u"%s is idle"; break;
    case 1:
    case 4: text = u"%s is online"; break;
    default: return;
    }
    lines_.appendInfoSentence(replaced(text, u"%s", isolatedName(firstWord(element.name))), view, color);
}

void ChatWindows::placeInStack(ChatWindowView& view, bool activate) {
    MainWindowView* mainWindow = host_.chatMainWindow();
    const Rect work = mainWindow != nullptr ? mainWindow->primaryWorkArea() : Rect{};
    const Rect main = mainWindow != nullptr ? mainWindow->windowRect() : Rect{};

    // Places are looked for at the width the window will have: a room's window is no narrower than its
    // occupant list and page need, however narrow the saved place was, and placed narrower it would grow
    // over what it was placed beside, or past the work area's edge.
    const int least = view.leastWidth();
    const int defaultWidth = std::max(kDefaultWidth, least);
    const int defaultLeft = work.left + (work.width() - defaultWidth) / 2;
    const Rect fallback{defaultLeft, main.top, defaultLeft + defaultWidth, main.top + kDefaultHeight};
    const WindowRect& saved = services_.settings->chatWindowRect;
    Rect rect{saved.left, saved.top, saved.right, saved.bottom};
    const bool savedEmpty = rect.isEmpty();
    rect.right = rect.left + std::max(rect.width(), least);
    // A place saved flush with the work area's right or bottom edge is on it.
    if (savedEmpty || !liesWithin(rect, work)) {
        rect = fallback;
    }
    const int width = rect.width();
    const int height = rect.height();

    const std::optional<Rect> current = view.currentStackRect();
    if (current && view.currentStackFits(rect, activate)) {
        view.setWindowRect(rect);
        if (current->width() < least) {
            // The stack widens for the window toward the side with room, not over the main window.
            const Rect grown{current->left, current->top, current->right, current->bottom + height};
            const Rect widened = widenedToward(grown, least, work, {main});
            view.widenCurrentStack(widened.left, widened.right);
        }
        view.joinCurrentStack();
        return;
    }

    // Each place is on the work area, moved up (or left) where the rectangle it starts from would run off:
    // beside a stack low on the screen, say.
    Vector<QRect> candidates;
    const auto candidate = [&](const Rect& place) { candidates.push_back(keptInWorkArea(place, work).toQRect()); };
    if (current) {
        const Rect& s = *current;
        if (s.right + width <= work.right) {
            candidate(Rect{s.right, s.top, s.right + width, s.top + height});
        }
        if (s.left - width >= work.left) {
            candidate(Rect{s.left - width, s.top, s.left, s.top + height});
        }
    } else {
        candidate(rect);
    }
    if (main.left - width >= work.left) {
        candidate(Rect{main.left - width, main.top, main.left, main.top + height});
    }
    if (main.right + width <= work.right) {
        candidate(Rect{main.right, main.top, main.right + width, main.top + height});
    }
    Vector<QRect> obstacles;
    obstacles.push_back(main.toQRect());
    for (const Rect& stack : view.stackRects()) {
        obstacles.push_back(stack.toQRect());
    }
    QRect free;
    if (firstFreeRect(candidates, obstacles, free)) {
        rect = Rect::fromQRect(free);
    } else {
        rect = keptInWorkArea(current ? fallback : centred(work, width, height), work);
    }
    view.setWindowRect(rect);
    view.startStack();
}

void ChatWindows::showChatView(RosterElement* element, bool activate) {
    ChatWindowView* view = getChatView(element);
    if (view == nullptr) {
        return;
    }
    if (!view->isInStack()) {
        placeInStack(*view, activate);
    }
    view->stackChanged();
    if (activate) {
        if (view->isStackMinimized()) {
            view->restoreStack();
        }
        view->activate();
        host_.hideHoverCard();
        view->bringStackToTop();
    }
    // In a minimized stack the window is shown in its place there, and the stack is not restored for it.
    view->showNoActivate();
    if (!view->isStackMinimized()) {
        MainWindowView* mainWindow = host_.chatMainWindow();
        const Rect work = mainWindow != nullptr ? mainWindow->primaryWorkArea() : Rect{};
        const Rect r = view->windowRect();
        Rect size = r;
        if (r.width() == 0 || r.height() == 0) {
            size = {r.left, r.top, r.left + kZeroSizeWidth, r.top + kDefaultHeight};
            view->setWindowRect(size);
        }
        if (r.left >= work.right || r.right < work.left || r.top >= work.bottom || r.bottom < work.top) {
            // Centred at the size it has now: a window that was also zero-sized keeps the size it was given.
            view->setWindowRect(centred(work, size.width(), size.height()));
        }
    }
    view->fitStack();
    if (!element->chatOpen) {
        element->chatOpen = true;
        host_.refreshContact(element);
    }
}

void ChatWindows::onMessage(const String& from, const String& body) {
    RosterElement* element = findContact(from);
    if (element == nullptr) {
        XmppConnectionPort* connection = host_.chatConnection();
        if (connection == nullptr || from != jidDomain(connection->getBareJid())) {
            return;
        }
        element = host_.findOrCreateContact(from);
    }
    ChatWindowView* view = getChatView(element);
    if (view == nullptr) {
        return;
    }
    // A collapsed window shows its caption only: its lines are not in front of the user, active or not.
    const bool active = view->isActive() && view->isShown();
    const bool foreground = active && !view->isCollapsed();
    view->setPeerJid(from);
    // A message ends the typing it was typed in, also when the peer's client sends no stop with it.
    if (view->peerTyping()) {
        view->setPeerTyping(false);
    }
    if (element->network == kRoomNetwork) {
        appendRoomText(*view, body, kBlack);
    } else {
        const ElementAvatar avatar(*element);
        lines_.appendIncomingMessage(body, *view, element->name, &avatar);
    }
    if (!foreground) {
        // A chat collapsed to its caption by the user stays so, whether its window is active, behind another
        // or minimized: as the active member of its stack, the fit of its stack would open it.
        if (!active && !(view->isInStack() && view->isCollapsed())) {
            showChatView(element, false);
        }
        if (!view->isUnobscured() || view->isCollapsed()) {
            if (services_.toasts != nullptr) {
                services_.toasts->addChat(reference(element), body);
            }
            if (!element->unread) {
                element->unread = true;
                host_.refreshContact(element);
            }
        }
        if (!view->isFlashing()) {
            view->setFlashing(true);
        }
        host_.startBlinking();
    }
    if (services_.sounds != nullptr) {
        services_.sounds->playIfIdle(EventSounds::kMessageSound);
    }
}

void ChatWindows::appendRoomText(ChatWindowView& view, const String& text, uint32_t color) {
    lines_.appendRoomLine(text, String(), view,
                          String(u"[") + formatHourMinute(services_.lines.now()) + String(u"]"), color, color,
                          color, false);
}

void ChatWindows::onComposeStart(const String& from) {
    if (ChatWindowView* view = findChatView(findContact(from)); view != nullptr && !view->peerTyping()) {
        view->setPeerTyping(true);
    }
}

void ChatWindows::onComposeStop(const String& from) {
    if (ChatWindowView* view = findChatView(findContact(from)); view != nullptr && view->peerTyping()) {
        view->setPeerTyping(false);
    }
}

void ChatWindows::onPeerUnavailable(const RosterElement* element, const String& from) {
    ChatWindowView* view = findChatView(element);
    if (view == nullptr || !view->peerTyping()) {
        return;
    }
    const String peer = view->peerJid();
    if (element->show == 0 || peer.isEmpty() || peer == from) {
        view->setPeerTyping(false);
    }
}

void ChatWindows::onErrorMessage(const String& from, const String& code, const String& text) {
    RosterElement* element = findContact(from);
    ChatWindowView* view = findChatView(element);
    if (view == nullptr) {
        return;
    }
    // The error text (and a bounced message) and the code are the peer's: each an isolate of its own in the
    // program's words, so that neither reorders them nor turns the line's direction.
    const String sentence = lines_.errorSentence(text, code);
    if (element->network == kRoomNetwork) {
        lines_.appendRoomSentence(sentence, *view,
                                  String(u"[") + formatHourMinute(services_.lines.now()) + String(u"]"), kRed,
                                  kRed, kRed, false);
    } else {
        lines_.appendInfoSentence(sentence, *view, kRed);
    }
}

void ChatWindows::onSend(ChatWindowView& view, const String& text) {
    RosterElement* element = view.contact();
    XmppConnectionPort* connection = host_.chatConnection();
    if (!host_.isSessionReady() || connection == nullptr) {
        lines_.appendInfoLine(replaced(String(u"Not connected - [%s]"), u"%s", text), view, kRed);
        return;
    }
    if (!services_.botJid.isEmpty() && element->jid == services_.botJid && text.startsWith(String(u"#"))) {
        lines_.appendInfoLine(text, view, ChatLines::kBotCommandColor);
        hooks().runBotCommand(view, text);
        view.setInputText(String());
        return;
    }
    const auto notInRoom = [&](const String& room) {
        lines_.appendInfoLine(
            replaced(replaced(String(u"Not connected to room %s1 - [%s2]"), u"%s1", room), u"%s2", text),
            view, kRed);
    };
    const bool joined = services_.joinedRooms != nullptr;
    if (element->network == kRoomNetwork) {
        if (joined && services_.joinedRooms->isJoined(element->jid)) {
            if (connection->sendGroupMessage(element->jid, text)) {
                view.setInputText(String());
                // Shown when the room echoes it; kept until then, so that a lost connection cannot lose it.
                services_.joinedRooms->findRoom(element->jid)->unechoedLines.push_back(text);
            }
        } else {
            notInRoom(element->jid);
        }
        return;
    }
    if (element->network == kOccupantNetwork) {
        const String room = bareJid(element->jid);
        if (!joined || !services_.joinedRooms->isJoined(room)) {
            notInRoom(room);
            return;
        }
        if (element->show == kShowOffline) {
            lines_.appendInfoSentence(replaced(replaced(String(u"Participant %s1 is not in the room - [%s2]"),
                                                        u"%s1", isolatedName(element->name)),
                                               u"%s2", isolated(text)),
                                      view, kRed);
            return;
        }
    }
    if (!connection->sendChatMessage(view.targetJid(), text)) {
        return;
    }
    lines_.appendOutgoingMessage(text, view, host_.ownFullName(), connection->getBareJid(),
                                 connection->getPhotoHash());
    view.setInputText(String());
}

void ChatWindows::onClose(ChatWindowView& view) {
    RosterElement* element = view.contact();
    if (element->chatOpen) {
        element->chatOpen = false;
        element->unread = false;
        host_.refreshContact(element);
    }
    hooks().endCall(element);
    if (view.isTyping()) {
        onTypingStop(view);
    }
    if (view.isFlashing()) {
        view.setFlashing(false);
    }
    if (element->network == kRoomNetwork) {
        hooks().roomWindowClosed(element->jid);
    }
}

void ChatWindows::onActivated(ChatWindowView& view) {
    // The card of a contact the pointer rested on before would stay beside the list over the window now
    // in use, and with the window active it would be kept there.
    host_.hideHoverCard();
    RosterElement* element = view.contact();
    if (element->unread) {
        element->unread = false;
        host_.refreshContact(element);
    }
    if (view.isFlashing() && !hooks().callKeepsFlashing(element)) {
        view.setFlashing(false);
    }
    if (services_.toasts != nullptr) {
        services_.toasts->removeForContact(element);
    }
}

void ChatWindows::sendTypingState(ChatWindowView& view, bool typing) {
    const RosterElement* element = view.contact();
    XmppConnectionPort* connection = host_.chatConnection();
    if (!host_.isSessionReady() || connection == nullptr || element->show == kShowOffline ||
        element->network == kRoomNetwork) {
        return;
    }
    if (typing) {
        connection->sendComposing(view.targetJid());
    } else {
        connection->sendActive(view.targetJid());
    }
}

void ChatWindows::onTypingStart(ChatWindowView& view) { sendTypingState(view, true); }

void ChatWindows::onTypingStop(ChatWindowView& view) { sendTypingState(view, false); }

void ChatWindows::onLinkClicked(ChatWindowView&, const String& url) {
    static const String kRoomPrefix = u"conference:";
    const String lower = url.toLowerCase();
    if (lower.startsWith(kRoomPrefix)) {
        hooks().joinRoomFromLink(url.substring(kRoomPrefix.length()));
        return;
    }
    // Links come from what contacts write: only addresses a browser or mail program opens leave the page.
    const int colon = lower.indexOf(String(u":"));
    const String scheme = colon > 0 ? lower.substring(0, colon) : String();
    if (scheme == String(u"http") || scheme == String(u"https") || scheme == String(u"mailto")) {
        if (services_.openWebOrMailUrl) {
            services_.openWebOrMailUrl(url);
        }
        return;
    }
    const std::string line = "ChatWindows: a link of scheme \"" + scheme.toUtf8() + "\" is not followed";
    OutputDebugText(line.c_str());
}

void ChatWindows::destroyAll() {
    // Moved out first: a window going may report, and nothing must find it in the map meanwhile.
    std::map<RosterElementContainer, std::unique_ptr<ChatWindowView>> going;
    going.swap(views_);
    // Each window going hands the focus and its stack's active member on to another one, which would report
    // being activated to a controller that is taking every window down, and may be being destroyed itself.
    for (const auto& [element, view] : going) {
        view->detachListener();
    }
    firstLineOwed_.clear();
    going.clear();
}

}  // namespace quorvalen
