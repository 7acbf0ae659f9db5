// The chat window on Qt's offscreen platform: the input's growth and keys, nickname completion in a room,
// typing notices on a hand-moved clock, smiley insertion, the occupant splitter, the peer's typing
// indicator and where messages go.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/JoinedRooms.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/QtText.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactList.h"
#include "ui/views/KeyboardIcon.h"
#include "ui/views/SmilesView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTest>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using std::chrono::milliseconds;

/// Every listener call, as "<operation> <argument>".
class ListenerLog : public ChatViewListener {
public:
    void onChatSend(ChatWindowView*, const String& text) override { calls.push_back("send " + text.toUtf8()); }
    void onChatClose(ChatWindowView*) override { calls.push_back("close"); }
    void onChatActivated(ChatWindowView*) override { calls.push_back("activated"); }
    void onContactCommand(RosterElement*, int command) override {
        calls.push_back("command " + std::to_string(command));
    }
    void onChatTypingStart(ChatWindowView*) override { calls.push_back("typing"); }
    void onChatTypingStop(ChatWindowView*) override { calls.push_back("stopped"); }
    void onChatLinkClicked(ChatWindowView*, const String& url) override { calls.push_back("link " + url.toUtf8()); }

    std::vector<std::string> calls;
};

class FakeJoinedRooms : public JoinedRooms {
public:
    MucInfo* findRoom(const String& roomJid) const override {
        const auto it = rooms.find(roomJid);
        return it != rooms.end() ? &it->second : nullptr;
    }
    mutable std::map<String, MucInfo> rooms;
};

RosterElementContainer makeElement(const char* jid, const char* name, int network, int show) {
    RosterElementContainer element(new RosterElement);
    element->jid = jid;
    element->fullJid = jid;
    element->name = name;
    element->network = network;
    element->show = show;
    return element;
}

std::string text(const ChatView& view) { return view.inputText().toUtf8(); }

/// A chat window on a clock the test moves: the typing timer and the typing stamps both run on it.
class ChatViewTest : public ::testing::Test {
protected:
    ChatViewTest() : source(new ManualTimerSource), timers(std::unique_ptr<TimerSource>(source)) {
        // The program's own texts on the buttons.
        selectLanguage(u"en");
    }

    ~ChatViewTest() override {
        if (view) {
            const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
            testsupport::saveScreenshot(view.get(), QStringLiteral("chat_view_") + test);
        }
    }

    ChatView& open(RosterElementContainer element, QSize size = QSize(400, 280)) {
        ChatViewServices services;
        services.timers = &timers;
        services.joinedRooms = &rooms;
        services.clock = [this] { return std::chrono::steady_clock::time_point(milliseconds(source->now())); };
        services.makeOccupantList = [this](QWidget* parent) {
            // The program's occupant list: present occupants by presence and role, with their pictures.
            ContactListServices listServices;
            listServices.timers = &timers;
            listServices.joinedRooms = &rooms;
            auto* list = new ContactList(parent, nullptr, std::move(listServices));
            list->setOptions(false, true, true, false);
            // Stands for the list's hover card, which shows only once the pointer rests on a row.
            card = new QWidget(list, Qt::ToolTip);
            card->setObjectName(QStringLiteral("HoverCard"));
            return list;
        };
        view = std::make_unique<ChatView>(std::move(element), &log, std::move(services));
        view->setGeometry(QRect(QPoint(100, 100), size));
        view->show();
        EXPECT_TRUE(testsupport::waitFor([&] { return view->isVisible() && view->size() == size; }));
        return *view;
    }
    ChatView& openChat() { return open(makeElement("bob@example.org", "Bob", 0, 1)); }
    ChatView& openRoom(QSize size = QSize(500, 300)) {
        RosterElementContainer room = makeElement("lounge@conference.example.org", "lounge", 1, 1);
        MucInfo& info = rooms.rooms[room->jid];
        info.room = room;
        info.joinedAt = 1;
        info.ownPresenceSeen = true;
        info.nick = u"alice";
        info.topic = u"Release plans";
        const auto addOccupant = [&](const char* nick, int show) {
            const String key = String("lounge@conference.example.org/") + String(nick);
            RosterElementContainer occupant = makeElement(key.toUtf8().c_str(), nick, 11, show);
            info.occupants[key] = occupant;
        };
        addOccupant("John", 1);
        addOccupant("joan", 0);  // offline: never completed
        addOccupant("Jonas", 3);
        addOccupant("Mary", 1);
        ChatView& chat = open(room, size);
        // As the rooms concern fills the list: each present occupant, then one refill.
        auto* list = static_cast<ContactList*>(chat.occupantList());
        for (const auto& [key, occupant] : info.occupants) {
            if (occupant->show != 0) {
                list->addContact(occupant.get(), false);
            }
        }
        list->refill();
        EXPECT_EQ(list->shownItems().count(), 3);
        EXPECT_EQ(chat.buttonRow()->getButtons()[0]->text, String(u"Topic"));
        return chat;
    }

    void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(view->inputEdit(), Qt::Key(k), mods); }
    void type(const char* s) { QTest::keyClicks(view->inputEdit(), QString::fromUtf8(s)); }
    void setCaret(int position) {
        QTextCursor cursor = view->inputEdit()->textCursor();
        cursor.setPosition(position);
        view->inputEdit()->setTextCursor(cursor);
    }
    int caret() const { return view->inputEdit()->textCursor().position(); }
    int editHeight() const { return view->inputEdit()->height(); }

    ManualTimerSource* source;
    CommonTimerRegistry timers;
    FakeJoinedRooms rooms;
    ListenerLog log;
    QWidget* card = nullptr;
    std::unique_ptr<ChatView> view;
};

TEST_F(ChatViewTest, InputGrowsByWholeLinesUpToTheCapAndKeepsOneLineDuringVideo) {
    ChatView& chat = openChat();
    const int lineH = FontRef::get(9).height();
    ASSERT_GT(lineH, 0);
    const int oneLine = editHeight();
    EXPECT_EQ(oneLine, lineH + 2);
    EXPECT_GE(chat.currentLayout().inputBox.height(), 23);

    // 280 high: (280 - 0 - 24 - 93) / lineH lines at most.
    const int cap = (280 - 24 - 93) / lineH;
    ASSERT_GE(cap, 3);
    type("one");
    for (int line = 2; line <= cap + 2; ++line) {
        key(Qt::Key_Return, line % 2 == 0 ? Qt::ShiftModifier : Qt::ControlModifier);
        type("more");
        EXPECT_EQ(editHeight(), std::min(line, cap) * lineH + 2) << "line " << line;
    }
    EXPECT_EQ(chat.inputLineCount(), cap + 2);
    EXPECT_TRUE(log.calls.size() == 1 && log.calls[0] == "typing") << "the line breaks were typed, not sent";
    testsupport::saveScreenshot(&chat, QStringLiteral("chat_view_input_at_cap"));

    // The input row and the page share the height: the page ends where the row starts.
    EXPECT_EQ(chat.currentLayout().page.bottom, chat.currentLayout().inputRow.top);

    // A taller window allows more lines.
    chat.resize(400, 280 + 2 * lineH);
    ASSERT_TRUE(testsupport::waitFor([&] { return editHeight() == std::min(cap + 2, cap + 2) * lineH + 2; }));

    // While the video shows the input keeps to one line.
    chat.videoOutput()->show();
    chat.relayout();
    EXPECT_EQ(editHeight(), oneLine);
    EXPECT_EQ(chat.minimumHeight(), 310);
    chat.videoOutput()->hide();
    chat.setInputText(String("short"));
    EXPECT_EQ(editHeight(), oneLine);
}

TEST_F(ChatViewTest, EnterSendsWithoutClearingAndAnEmptyInputSendsNothing) {
    ChatView& chat = openChat();
    key(Qt::Key_Return);
    EXPECT_TRUE(log.calls.empty());

    type("hi");
    key(Qt::Key_Return);
    ASSERT_EQ(log.calls, (std::vector<std::string>{"typing", "send hi"}));
    EXPECT_EQ(text(chat), "hi") << "the listener clears the input once it took the line";
    EXPECT_FALSE(chat.isTyping()) << "sending ends typing without a stop";
    chat.setInputText(String());
    source->advance(10000);
    EXPECT_EQ(log.calls.size(), 2u) << "neither the send nor clearing the input is typing";
}

TEST_F(ChatViewTest, EscClosesAOneToOneChatButOnlyHidesTheHoverCardInARoom) {
    ChatView& chat = openChat();
    type("draft");
    key(Qt::Key_Escape);
    EXPECT_FALSE(chat.isVisible());
    EXPECT_EQ(text(chat), "");
    EXPECT_NE(chat.closedAt(), 0);
    ASSERT_EQ(log.calls, (std::vector<std::string>{"typing", "close"}));
    EXPECT_FALSE(chat.isTyping());
    view.reset();
    log.calls.clear();

    ChatView& room = openRoom();
    ASSERT_NE(card, nullptr);
    card->show();
    type("x");
    key(Qt::Key_Escape);
    EXPECT_FALSE(card->isVisible());
    EXPECT_TRUE(room.isVisible());
    EXPECT_EQ(text(room), "x");
    key(Qt::Key_Escape);  // nothing left to hide: still nothing else happens
    EXPECT_TRUE(room.isVisible());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"typing"}));
}

TEST_F(ChatViewTest, TabCompletesPresentOccupantsAndCyclesBackToTheTypedWord) {
    openRoom();
    struct Case {
        const char* before;
        int caret;  // -1: at the end
        std::vector<const char*> tabs;
    };
    const std::vector<Case> cases{
        // Offline "joan" is left out; the names come in order of their lower-cased form.
        {"jo", -1, {"John: ", "Jonas: ", "jo", "John: "}},
        {"hi jo", -1, {"hi John ", "hi Jonas ", "hi jo"}},
        {"JO", -1, {"John: ", "Jonas: ", "JO"}},
        // The text after the caret stays.
        {"jo, bye", 2, {"John: , bye", "Jonas: , bye", "jo, bye"}},
        // Nobody's name is longer than "john" and starts with it, and nobody starts with "x".
        {"john", -1, {"john"}},
        {"hi x", -1, {"hi x"}},
    };
    for (const Case& c : cases) {
        view->setInputText(String(c.before));
        key(Qt::Key_Space);  // any key ends a running cycle
        view->setInputText(String(c.before));
        setCaret(c.caret < 0 ? view->inputText().length() : c.caret);
        for (const char* expected : c.tabs) {
            key(Qt::Key_Tab);
            EXPECT_EQ(text(*view), expected) << c.before;
        }
    }
    // The caret follows the completed name.
    view->setInputText(String("hi jo"));
    key(Qt::Key_Space);
    view->setInputText(String("hi jo"));
    key(Qt::Key_Tab);
    EXPECT_EQ(caret(), 8);
    testsupport::saveScreenshot(view.get(), QStringLiteral("chat_view_room_completed"));

    // Another key ends the cycle: the next Tab completes the text as it now stands.
    view->setInputText(String("jo"));
    key(Qt::Key_Space);
    view->setInputText(String("jo"));
    key(Qt::Key_Tab);
    key(Qt::Key_Left);
    view->setInputText(String("ma"));
    key(Qt::Key_Tab);
    EXPECT_EQ(text(*view), "Mary: ");
}

TEST_F(ChatViewTest, TabTypesNothingInAOneToOneChatOrARoomNotJoined) {
    openChat();
    type("jo");
    key(Qt::Key_Tab);
    EXPECT_EQ(text(*view), "jo");
    view.reset();

    RosterElementContainer room = makeElement("other@conference.example.org", "other", 1, 1);
    open(room);
    type("jo");
    key(Qt::Key_Tab);
    EXPECT_EQ(text(*view), "jo");
}

TEST_F(ChatViewTest, CtrlASelectsThePageWhileTheInputIsEmptyAndCtrlCCopiesItWithoutAnInputSelection) {
    ChatView& chat = openChat();
    chat.appendHtml(String("<div>first line</div><div>second line</div>"), false);
    QClipboard* clipboard = QApplication::clipboard();

    // The page's text: from its first line to its last (not the start page's blank line before them).
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(chat.page()->selectionAnchor(),
              chat.page()->document()->find(QStringLiteral("first line")).selectionStart());
    EXPECT_EQ(chat.page()->selectionPosition(),
              chat.page()->document()->find(QStringLiteral("second line")).selectionEnd());
    clipboard->setText(QStringLiteral("before"));
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("first line"))) << clipboard->text().toStdString();

    type("typed");
    key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(chat.inputEdit()->textCursor().selectedText(), QStringLiteral("typed"));
    EXPECT_EQ(text(chat), "typed") << "Ctrl+A types nothing";
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("typed")) << "an input selection is the input's to copy";

    // Without an input selection Ctrl+C copies the page's selection even while the input holds text.
    key(Qt::Key_End);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(clipboard->text().contains(QStringLiteral("first line")));
    EXPECT_EQ(text(chat), "typed");
    // Plain letters still type.
    type("ac");
    EXPECT_EQ(text(chat), "typedac");
}

TEST_F(ChatViewTest, TypingStopsWithinASecondAfterFiveSecondsWithoutAChange) {
    ChatView& chat = openChat();
    struct Case {
        long long lastChange;  // clock time of the last keystroke
        long long stopAt;      // the tick that tells the stop
    };
    // The timer ticks every whole second; a pause of exactly 5000 ms is not yet over.
    for (const Case c : {Case{300, 6000}, Case{1000, 7000}, Case{2999, 8000}}) {
        log.calls.clear();
        const long long start = source->now();
        source->advance(100);
        type("a");
        source->advance(c.lastChange - 100);
        type("b");
        EXPECT_EQ(log.calls, (std::vector<std::string>{"typing"})) << "one start for the burst";
        source->advance(c.stopAt - c.lastChange - 1);
        EXPECT_EQ(log.calls.size(), 1u) << c.lastChange;
        EXPECT_TRUE(chat.isTyping());
        source->advance(1);
        EXPECT_EQ(log.calls, (std::vector<std::string>{"typing", "stopped"})) << c.lastChange;
        EXPECT_FALSE(chat.isTyping());
        const long long pause = c.stopAt - c.lastChange;
        EXPECT_GT(pause, 5000);
        EXPECT_LE(pause, 6000);
        // Ticks of the next tests start on a whole second again.
        source->advance(1000 - (source->now() - start) % 1000);
        chat.setInputText(String());
    }

    // Programmatic text is no typing; closing ends typing without a stop.
    log.calls.clear();
    chat.setInputText(String("from the program"));
    source->advance(7000);
    EXPECT_TRUE(log.calls.empty());
    type("!");
    chat.closeWindow();
    source->advance(7000);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"typing", "close"}));
}

TEST_F(ChatViewTest, ASmileyGetsOneSpaceOnEachSideOnlyWhereNoneIsThere) {
    ChatView& chat = openChat();
    struct Case {
        const char* before;
        int caret;
        const char* after;
        int caretAfter;
    };
    const std::vector<Case> cases{
        {"", 0, ":) ", 3},
        {"hi", 2, "hi :) ", 6},
        {"hi ", 3, "hi :) ", 6},
        {"hi there", 2, "hi :) there", 5},
        {"hi there", 3, "hi :) there", 6},
        {"ab", 1, "a :) b", 5},
    };
    for (const Case& c : cases) {
        chat.setInputText(String(c.before));
        setCaret(c.caret);
        chat.onSmileSelected(chat.smilesView(), 0, String(":)"));
        EXPECT_EQ(text(chat), c.after) << c.before << " at " << c.caret;
        EXPECT_EQ(caret(), c.caretAfter) << c.before << " at " << c.caret;
    }
    // A selection is not replaced: the smiley goes before it.
    chat.setInputText(String("keep"));
    QTextCursor cursor = chat.inputEdit()->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    chat.inputEdit()->setTextCursor(cursor);
    chat.onSmileSelected(chat.smilesView(), 0, String(":)"));
    EXPECT_EQ(text(chat), ":) keep");
}

TEST_F(ChatViewTest, TheSmileyButtonOpensThePickerUnderIt) {
    ChatView& chat = openChat();
    const QPoint centre = chat.smileyButton().rect.toQRect().center();
    QTest::mousePress(&chat, Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(chat.smileyButton().state, Button::StatePressed);
    QTest::mouseRelease(&chat, Qt::LeftButton, Qt::NoModifier, centre);
    ASSERT_TRUE(testsupport::waitFor([&] { return chat.smilesView()->isVisible(); }));
    // Its left edge is 3 pixels into the window; below the button unless the screen ends first.
    EXPECT_EQ(chat.smilesView()->x(), chat.mapToGlobal(QPoint(3, 0)).x());
    const int buttonBottom = chat.mapToGlobal(QPoint(0, chat.smileyButton().rect.bottom)).y();
    if (chat.smilesView()->pointsUp()) {
        EXPECT_EQ(chat.smilesView()->y(), buttonBottom);
    } else {
        EXPECT_EQ(chat.smilesView()->geometry().bottom() + 1, chat.mapToGlobal(QPoint(0, chat.smileyButton().rect.top)).y());
    }
    chat.smilesView()->hide();
}

TEST_F(ChatViewTest, TheSplitterKeepsTheListAndThePageAtLeast160PixelsWide) {
    ChatView& room = openRoom(QSize(500, 300));
    ASSERT_NE(room.occupantList(), nullptr);
    EXPECT_EQ(room.occupantListWidth(), 180);
    EXPECT_EQ(room.minimumWidth(), 180 + 175);
    const Rect splitter = room.currentLayout().splitter;
    EXPECT_EQ(splitter.left, 500 - 180 - 10);
    EXPECT_EQ(splitter.width(), 5);
    EXPECT_EQ(room.occupantList()->geometry(), room.currentLayout().occupantList.toQRect());

    const auto drag = [&](int fromX, std::vector<int> toXs) {
        const int y = (splitter.top + splitter.bottom) / 2;
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(fromX, y), room.mapToGlobal(QPointF(fromX, y)),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&room, &press);
        for (int x : toXs) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, y), room.mapToGlobal(QPointF(x, y)), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&room, &move);
        }
        const int last = toXs.back();
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(last, y), room.mapToGlobal(QPointF(last, y)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&room, &release);
    };
    const int grab = splitter.left + 2;
    drag(grab, {grab - 50});
    EXPECT_EQ(room.occupantListWidth(), 230);
    EXPECT_EQ(room.currentLayout().page.right, 500 - 230 - 9 - 3);
    testsupport::saveScreenshot(&room, QStringLiteral("chat_view_room_list_widened"));

    // Past the page's limit the list holds at 500 - 175; the page keeps 160 pixels.
    const int grab2 = room.currentLayout().splitter.left + 2;
    drag(grab2, {grab2 - 200, grab2 - 300});
    EXPECT_EQ(room.occupantListWidth(), 500 - 175);
    EXPECT_GE(room.currentLayout().page.width(), 160 - 9);

    // And the list never gets narrower than 160.
    const int grab3 = room.currentLayout().splitter.left + 2;
    drag(grab3, {grab3 + 400});
    EXPECT_EQ(room.occupantListWidth(), 160);

    // A press outside the splitter drags nothing.
    drag(100, {50});
    EXPECT_EQ(room.occupantListWidth(), 160);
}

TEST_F(ChatViewTest, TargetJidIsThePeersResourceOnlyWhileTheContactKnowsIt) {
    RosterElementContainer bob = makeElement("bob@example.org", "Bob", 0, 1);
    ChatView& chat = open(bob);
    struct Case {
        const char* peer;
        std::vector<const char*> resources;  // none: the map is absent
        const char* target;
    };
    const std::vector<Case> cases{
        {"", {}, "bob@example.org"},
        {"bob@example.org/phone", {}, "bob@example.org"},
        {"bob@example.org/phone", {"bob@example.org/phone", "bob@example.org/desk"}, "bob@example.org/phone"},
        {"bob@example.org/laptop", {"bob@example.org/phone", "bob@example.org/desk"}, "bob@example.org"},
        {"", {"bob@example.org/phone", "bob@example.org/desk"}, "bob@example.org"},
    };
    for (const Case& c : cases) {
        bob->resources.reset();
        if (!c.resources.empty()) {
            bob->resources = std::make_unique<std::map<String, StatusInfo>>();
            for (const char* jid : c.resources) {
                (*bob->resources)[String(jid)].jid = jid;
            }
        }
        chat.setPeerJid(String(c.peer));
        EXPECT_EQ(chat.targetJid().toUtf8(), c.target) << c.peer << " with " << c.resources.size() << " resources";
    }
}

TEST_F(ChatViewTest, BlinkingSwapsTheCaptionIconBetweenThePresenceAndTheOffPicture) {
    RosterElementContainer bob = makeElement("bob@example.org", "Bob", 0, 2);
    ChatView& chat = open(bob);
    const Image* presence = chat.captionIcon();
    ASSERT_NE(presence, nullptr);
    ASSERT_NE(getImage(5057), nullptr);
    chat.showBlinkPhase(false);
    EXPECT_EQ(chat.caption()->icon, getImage(5057));
    testsupport::saveScreenshot(&chat, QStringLiteral("chat_view_blink_off"));
    chat.showBlinkPhase(true);
    EXPECT_EQ(chat.caption()->icon, presence);
}

TEST_F(ChatViewTest, ThePeerTypingShowsInTheCaptionAndAsTheKeyboardIconUntilTheTextReachesIt) {
    RosterElementContainer bob = makeElement("bob@example.org", "Bob", 0, 2);
    bob->statusText = "in a meeting";
    ChatView& chat = open(bob);
    EXPECT_EQ(chat.caption()->title().toUtf8(), "Bob");
    EXPECT_EQ(chat.caption()->subtitle().toUtf8(), "in a meeting");
    EXPECT_EQ(chat.windowTitle(), QStringLiteral("Bob"));
    EXPECT_NE(chat.caption()->icon, nullptr);
    EXPECT_FALSE(chat.keyboardIcon()->isVisible());

    chat.setPeerTyping(true);
    // The name is a peer's, an isolate of its own before the words that follow it.
    EXPECT_EQ(chat.caption()->title().toUtf8(), "\u2068Bob\u2069 is typing");
    ASSERT_TRUE(chat.keyboardIcon()->isVisible());
    const QRect icon = chat.keyboardIcon()->geometry();
    const Rect box = chat.currentLayout().inputBox;
    EXPECT_EQ(icon.right() + 1, box.right - 8);
    EXPECT_EQ(icon.bottom() + 1, box.bottom - 3);
    EXPECT_EQ(icon.size(), chat.keyboardIcon()->imageSize());
    testsupport::saveScreenshot(&chat, QStringLiteral("chat_view_peer_typing"));

    // A last line that reaches the icon hides it before the line wraps; the next line shows it again.
    int typed = 0;
    while (chat.keyboardIcon()->isVisible() && typed < 200) {
        type("x");
        ++typed;
    }
    EXPECT_FALSE(chat.keyboardIcon()->isVisible());
    EXPECT_EQ(chat.inputLineCount(), 1) << "hidden while the text still fits on the line";
    EXPECT_GE(FontRef::get(9).width(chat.inputText()) + chat.currentLayout().inputEdit.left + 2, icon.left());
    testsupport::saveScreenshot(&chat, QStringLiteral("chat_view_peer_typing_covered"));
    while (chat.inputLineCount() == 1 && typed < 400) {
        type("x");
        ++typed;
    }
    EXPECT_EQ(chat.inputLineCount(), 2);
    EXPECT_TRUE(chat.keyboardIcon()->isVisible());

    chat.setPeerTyping(false);
    EXPECT_EQ(chat.caption()->title().toUtf8(), "Bob");
    EXPECT_FALSE(chat.keyboardIcon()->isVisible());
}

// A name in the caption's "is typing" is one line, an isolate of its own that ends where the program ends it:
// a line break and an override or embedding at its end no longer reorder the program's words after it. The
// caption shows what it shows for the name's letters, a space for its break and the words in order.
TEST_F(ChatViewTest, ANameWithABreakAndAnOverrideLeavesTheWordsOfIsTypingInOrder) {
    const struct {
        const char* label;
        const char16_t* name;
    } names[] = {
        {"paragraph_separator", u"Mallory\u2029\u202E"},
        {"line_feed", u"Mallory\n\u202B"},
        {"line_separator", u"Mallory\u2028\u202E"},
    };
    for (const auto& c : names) {
        RosterElementContainer mallory = makeElement("mallory@example.org", "", 0, 1);
        mallory->name = String(c.name);
        ChatView& chat = open(mallory);
        chat.setPeerTyping(true);
        // The title's strip, between the presence icon and the buttons, inside the frame: the frame's colour
        // follows the window's activation, which may come between the two pictures.
        const QRect title = chat.caption()->rect().adjusted(24, 3, -60, -3);
        const QImage shown = chat.caption()->grab(title).toImage();
        testsupport::saveScreenshot(chat.caption(), QStringLiteral("chat_view_typing_name_%1").arg(c.label));
        chat.caption()->setTitle(String(u"Mallory  is typing"));
        EXPECT_TRUE(shown == chat.caption()->grab(title).toImage()) << c.label;
    }
}

TEST_F(ChatViewTest, ClosingTellsTheListenerAndKeepsTheWindowButDeletingTellsNobody) {
    ChatView& chat = openChat();
    chat.appendHtml(String("<div>kept</div>"), false);
    chat.close();  // the window manager's or the caption's close; the window refuses to go
    ASSERT_TRUE(testsupport::waitFor([&] { return !chat.isVisible(); }));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(chat.page()->toPlainText().contains(QStringLiteral("kept")));

    chat.showNoActivate();
    log.calls.clear();
    view.reset();
    EXPECT_TRUE(log.calls.empty());
}

TEST_F(ChatViewTest, ActivationLightsTheFrameAndTellsTheListener) {
    ChatView& chat = openChat();
    chat.activate();
    ASSERT_TRUE(testsupport::waitFor([&] { return chat.isActive(); }));
    EXPECT_EQ(chat.frameColour(), ChatView::kActiveFrame);
    EXPECT_EQ(chat.buttonRow()->backgroundColor(), ChatView::kActiveFrame);
    EXPECT_TRUE(chat.caption()->active());
    EXPECT_TRUE(chat.inputEdit()->hasFocus());
    EXPECT_EQ(log.calls, (std::vector<std::string>{"activated"}));
    testsupport::saveScreenshot(&chat, QStringLiteral("chat_view_active"));

    QWidget other;
    other.setGeometry(600, 100, 100, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return !chat.isActive(); }));
    EXPECT_EQ(chat.buttonRow()->backgroundColor(), ChatView::kInactiveFrame);
    EXPECT_FALSE(chat.caption()->active());
}

TEST_F(ChatViewTest, AWindowActivatedWhollyOutsideTheWorkAreaComesBackToItsMiddle) {
    ChatView& chat = openChat();
    const QRect work = chat.screen()->availableGeometry();
    chat.setGeometry(QRect(work.right() + 50, 100, 300, 200));
    chat.activate();
    ASSERT_TRUE(testsupport::waitFor([&] { return chat.isActive(); }));
    EXPECT_EQ(chat.geometry(), QRect(work.x() + (work.width() - 300) / 2, work.y() + (work.height() - 200) / 2, 300, 200));

    // Partly on the screen it stays where it is. (The screen starts at (100, 50): a centre taken without
    // its origin would land elsewhere above.)
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testsupport::waitFor([&] { return !chat.isActive(); }));
    const QRect partly(work.right() - 100, 100, 300, 200);
    chat.setGeometry(partly);
    chat.activate();
    ASSERT_TRUE(testsupport::waitFor([&] { return chat.isActive(); }));
    EXPECT_EQ(chat.geometry(), partly);
}

}  // namespace
}  // namespace quorvalen
