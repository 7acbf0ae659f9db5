// The chat window's tool row, call row and video area on a private X server, with calls the test enters:
// the rows each call state gives, the level meters on timer 502, the buttons' commands, the room's row and
// the video area with test pictures, each state's picture saved.
#include "support/QtWait.h"
#include "support/Screenshots.h"

#include "app/JoinedRooms.h"
#include "app/PresenceShow.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/ChatView.h"
#include "ui/views/VideoPanes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

// Keeps contact commands alone. A button the window handles by itself leaves the list empty, which
// the video test uses to tell the two kinds apart.
class CommandLog : public ChatViewListener {
public:
    void onChatSend(ChatWindowView*, const String&) override {}
    void onChatClose(ChatWindowView*) override {}
    void onChatActivated(ChatWindowView*) override {}
    void onContactCommand(RosterElement*, int command) override { commands.push_back(command); }
    void onChatTypingStart(ChatWindowView*) override {}
    void onChatTypingStop(ChatWindowView*) override {}
    void onChatLinkClicked(ChatWindowView*, const String&) override {}
    std::vector<int> commands;
};

/// One call the test sets, and the levels its session reports (none: no session).
class EnteredCalls : public CallStates {
public:
    // The element is ignored, so even a room is told that it has a call; the room test relies on
    // this.
    std::optional<CallState> callOf(const RosterElement*) const override { return call; }
    bool levels(const String& sessionId, int& input, int& output) const override {
        // Counted before any refusal, so that a read for an unknown session shows as well. A count
        // that stands still therefore means that nobody asked.
        ++levelReads;
        // The call's session is looked at without asking whether there is a call, so levels may be
        // read only while one is entered. On a refusal both outputs keep what the caller had in
        // them.
        if (!sessionKnown || sessionId != call->sessionId) {
            return false;
        }
        input = microphone;
        output = speaker;
        return true;
    }
    std::optional<CallState> call;
    bool sessionKnown = true;
    int microphone = 0;
    int speaker = 0;
    mutable int levelReads = 0;
};

class OneRoom : public JoinedRooms {
public:
    // The pointer leads into the map itself, so a test changes a room by editing its record, and
    // the window sees the change at its next look-up. Entries of a std::map do not move when
    // others are added.
    MucInfo* findRoom(const String& roomJid) const override {
        const auto it = rooms.find(roomJid);
        return it != rooms.end() ? &it->second : nullptr;
    }
    mutable std::map<String, MucInfo> rooms;
};

CallState callIn(int state, bool incoming, bool video) {
    CallState c;
    c.state = state;
    c.incoming = incoming;
    c.video = video;
    c.sessionId = u"session-1";
    return c;
}

/// A test picture: a gradient with a bright frame, so its place and scaling show.
QImage testPicture(int w, int h, QColor frame) {
    QImage picture(w, h, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, QColor(0x30, 0x60, 0xA0));
    gradient.setColorAt(1, QColor(0xE0, 0xB0, 0x40));
    painter.fillRect(picture.rect(), gradient);
    painter.setPen(QPen(frame, 4));
    painter.drawRect(2, 2, w - 4, h - 4);
    return picture;
}

class ChatViewRowsTest : public ::testing::Test {
protected:
    // The registry owns the source; the plain pointer is kept so that tests can advance the time.
    // It has to be declared before the registry, which is built from it.
    ChatViewRowsTest() : source(new ManualTimerSource), timers(std::unique_ptr<TimerSource>(source)) {
        selectLanguage(u"en");
    }

    ChatView& open(RosterElementContainer element, QSize size = QSize(420, 300)) {
        ChatViewServices services;
        services.timers = &timers;
        services.joinedRooms = &rooms;
        services.calls = &calls;
        services.serviceDomain = u"quorvalen.example";
        view = std::make_unique<ChatView>(std::move(element), &log, std::move(services));
        view->setGeometry(QRect(QPoint(100, 100), size));
        view->show();
        // EXPECT and not ASSERT, because a function returning a reference cannot use the bare
        // return that ASSERT makes on failure.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return *view;
    }
    ChatView& openContact(const char* jid = "bob@example.org", bool voice = true) {
        RosterElementContainer bob(new RosterElement);
        bob->jid = jid;
        bob->name = "Bob";
        bob->show = 1;
        bob->voice = voice;
        return open(bob);
    }
    void enter(std::optional<CallState> call) {
        // The call has to be in place before the window is told, since the window reads it back
        // through callOf while it rebuilds its rows.
        calls.call = std::move(call);
        view->updateCaption();  // as the controller does on a call change: rows and video follow
        QCoreApplication::processEvents();
    }
    void shoot(const char* name) {
        QCoreApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(view.get(), QString::fromUtf8(name)).isNull());
    }
    /// The command ids of a row's clickable buttons.
    static std::vector<int> commands(const ButtonsPanel* panel) {
        std::vector<int> out;
        for (const Button* b : panel->getButtons()) {
            // Labels, gaps and meter pictures have command 0 and are passed over, so the result is
            // shorter than the row and its indexes do not match the row's.
            if (b->commandId != 0) {
                out.push_back(b->commandId);
            }
        }
        return out;
    }
    /// Every button of the row lies wholly inside it.
    static void expectUnclipped(const ButtonsPanel* panel) {
        for (const Button* b : panel->getButtons()) {
            EXPECT_GE(b->rect.left, 0);
            EXPECT_LE(b->rect.right, panel->width()) << b->text.toUtf8();
            EXPECT_LE(b->rect.bottom, panel->height()) << b->text.toUtf8();
        }
    }
    static void click(ButtonsPanel* panel, int command) {
        for (const Button* b : panel->getButtons()) {
            // The first button with the command takes the click; in a room row, where two carry
            // Nickname, that is the caption. A command no button carries is reported as a failure,
            // so a missing button cannot pass for an ignored click.
            if (b->commandId == command) {
                const QPoint at(b->rect.left + b->rect.width() / 2, b->rect.top + b->rect.height() / 2);
                QTest::mouseMove(panel, at);
                QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, at);
                return;
            }
        }
        ADD_FAILURE() << "no button " << command;
    }

    ManualTimerSource* source;
    CommonTimerRegistry timers;
    OneRoom rooms;
    EnteredCalls calls;
    CommandLog log;
    // Last on purpose: members are destroyed in reverse order, so the window goes before the
    // timers, rooms, calls and log it points to.
    std::unique_ptr<ChatView> view;
};

TEST_F(ChatViewRowsTest, ContactToolRowOffersCallAndSendsItsCommand) {
    ChatView& chat = openContact();
    EXPECT_EQ(commands(chat.buttonRow()), (std::vector<int>{kCommandCall}));
    EXPECT_TRUE(chat.callRow()->isHidden());
    shoot("chat_rows_contact_call");
    click(chat.buttonRow(), kCommandCall);
    EXPECT_EQ(log.commands, (std::vector<int>{kCommandCall}));

    // The program's own service's contact gets the feedback link as well.
    view.reset();
    // The reference `chat` died with the first window, so the rest of the test goes through
    // `view`.
    openContact("service@quorvalen.example");
    EXPECT_EQ(commands(view->buttonRow()), (std::vector<int>{kCommandCall, kCommandFeedback}));
    shoot("chat_rows_service_feedback_link");
}

TEST_F(ChatViewRowsTest, EachCallStateHasItsRowsAndPicture) {
    ChatView& chat = openContact();
    CallState muted = callIn(3, false, false);
    muted.microphoneMuted = true;
    CallState held = callIn(3, false, false);
    held.onHold = true;
    struct Case {
        const char* picture;
        CallState call;
        std::vector<int> tool;
        std::vector<int> callRow;
    };
    // The first two cases mirror each other: a call ringing in has its buttons in the call row and
    // a mere label in the tool row, a call ringing out the other way round. All five run on one
    // window, so each row is also rebuilt from the one before it.
    const std::vector<Case> cases = {
        {"chat_rows_ringing_in", callIn(1, true, false), {}, {kCommandAnswer, kCommandIgnore}},
        {"chat_rows_calling", callIn(1, false, false), {kCommandEndCall}, {}},
        {"chat_rows_talking_with_meters", callIn(3, true, false), {kCommandEndCall}, {kCommandMute}},
        {"chat_rows_muted", muted, {kCommandEndCall}, {kCommandMute}},
        {"chat_rows_on_hold", held, {kCommandEndCall}, {kCommandResume}},
    };
    // 100 gives 20 log10(100) - 35 = 5, while 60 gives about 0.56, barely above the floor. Both
    // still light their bars, because a level is measured against its own meter's peak.
    calls.microphone = 100;
    calls.speaker = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        enter(c.call);
        ASSERT_TRUE(chat.callRow()->isVisible());
        EXPECT_EQ(commands(chat.buttonRow()), c.tool);
        EXPECT_EQ(commands(chat.callRow()), c.callRow);
        if (c.call.state == 3 && !c.call.microphoneMuted && !c.call.onHold) {
            // Two meter steps: the first sets the peaks, the second lights the bars.
            source->advance(400);
            EXPECT_GT(chat.meters().sendLevel, 0);
            EXPECT_GT(chat.meters().receiveLevel, 0);
        }
        expectUnclipped(chat.buttonRow());
        expectUnclipped(chat.callRow());
        // The row has the same height in every case, whether it holds meters, buttons or a label
        // alone.
        EXPECT_EQ(chat.currentLayout().callRowHeight, 28);
        shoot(c.picture);
    }
    // The incoming call's label, Answer and Ignore reach the listener.
    enter(callIn(1, true, false));
    EXPECT_EQ(chat.buttonRow()->getButtons().front()->text.toUtf8(), "Incoming voice call");
    click(chat.callRow(), kCommandAnswer);
    click(chat.callRow(), kCommandIgnore);
    EXPECT_EQ(log.commands, (std::vector<int>{kCommandAnswer, kCommandIgnore}));

    // The call ends: the row goes, and so does its timer.
    enter(std::nullopt);
    EXPECT_TRUE(chat.callRow()->isHidden());
    EXPECT_EQ(chat.currentLayout().callRowHeight, 0);
    // At two steps in 400 ms, the 1000 ms below would bring several reads if the timer were still
    // running, so an equal count shows that it stopped.
    const int reads = calls.levelReads;
    source->advance(1000);
    EXPECT_EQ(calls.levelReads, reads);
}

// The caption shows the call in place of the presence while the call is not ended: the handset for a voice
// call, the camera for a video call; an ended call still waiting for its release, and no call, show the
// presence again.
TEST_F(ChatViewRowsTest, CaptionIconShowsTheCallWhileItLasts) {
    ChatView& chat = openContact();
    const Image* presence = getImage(static_cast<unsigned>(presenceShowIcon(1)));
    const Image* handset = getImage(5015);
    const Image* camera = getImage(5090);
    // The icons are compared by address, and two missing images would be equal as null; these
    // checks rule that out first.
    ASSERT_NE(presence, nullptr);
    ASSERT_NE(handset, nullptr);
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(chat.caption()->icon, presence);
    struct Case {
        const char* picture;
        std::optional<CallState> call;
        const Image* icon;
    };
    // The cases run in order on one window. State 0 after the video call shows that the presence
    // returns as soon as the call has ended, before the call itself is gone.
    const Case cases[] = {
        {"chat_caption_calling", callIn(1, false, false), handset},
        {nullptr, callIn(3, true, false), handset},
        {"chat_caption_video_call", callIn(2, false, true), camera},
        {nullptr, callIn(0, false, false), presence},
        {"chat_caption_call_released", std::nullopt, presence},
    };
    for (const Case& c : cases) {
        // -1 stands for no call, as 0 is already the state of an ended one.
        SCOPED_TRACE(c.call ? c.call->state : -1);
        enter(c.call);
        EXPECT_EQ(chat.caption()->icon, c.icon);
        if (c.picture != nullptr) {
            shoot(c.picture);
        }
    }
    // A flashing window blinks the call's picture, not the presence.
    enter(callIn(1, true, false));
    chat.showBlinkPhase(false);
    // In the dark phase it is enough that the handset is gone; the lit phase has to bring back the
    // call's picture and not the presence.
    EXPECT_NE(chat.caption()->icon, handset);
    chat.showBlinkPhase(true);
    EXPECT_EQ(chat.caption()->icon, handset);
}

TEST_F(ChatViewRowsTest, MetersStayWhileTheSessionIsUnknownAndMutingGreysTheBars) {
    ChatView& chat = openContact();
    calls.microphone = 100;
    calls.speaker = 100;
    calls.sessionKnown = false;
    enter(callIn(3, false, false));
    source->advance(1000);
    // A refused read must not count as silence: the meter takes no step, and the peak stays at 0
    // for the first real sample.
    EXPECT_EQ(chat.meters().sendPeak, 0.0);
    EXPECT_EQ(chat.meters().sendLevel, 0);

    calls.sessionKnown = true;
    source->advance(400);
    // The first step after the session appears only sets the peak to 4.95. The second gives (5 +
    // 5) x 3 / 4.95 = 6.06, so 6, which is more than the five bars and lights them all.
    ASSERT_EQ(chat.meters().sendLevel, 6);
    const auto bars = [&](unsigned image) {
        int n = 0;
        for (const Button* b : chat.callRow()->getButtons()) {
            n += b->icon == getImage(image) ? 1 : 0;
        }
        return n;
    };
    // The display decides whether the window gets the activation, and the lit bars have another
    // picture in an inactive window, so the test asks instead of assuming.
    const bool active = chat.isActive();
    EXPECT_EQ(bars(active ? 5079 : 5083), 10) << "both meters full";
    CallState muted = *calls.call;
    muted.microphoneMuted = true;
    enter(muted);
    // Five and not ten: only the sending meter turns grey, and its one leading picture changes to
    // 5075.
    EXPECT_EQ(bars(5080), 5);
    EXPECT_EQ(bars(5075), 1);
    EXPECT_EQ(chat.callRow()->getButtons().front()->colors[0], 0xCD8C03u);
    click(chat.callRow(), kCommandMute);
    EXPECT_EQ(log.commands, (std::vector<int>{kCommandMute}));
}

TEST_F(ChatViewRowsTest, VideoAreaShowsFromAcceptanceWithThePicturesAndChatToggles) {
    ChatView& chat = openContact();
    enter(callIn(1, true, true));
    // A video call shows its area from state 2 on; while it rings, the input and the page stay in
    // use.
    EXPECT_TRUE(chat.videoOutput()->isHidden()) << "ringing: not yet";
    EXPECT_EQ(chat.buttonRow()->getButtons().front()->text.toUtf8(), "Incoming video call");

    enter(callIn(2, true, true));
    ASSERT_TRUE(chat.videoOutput()->isVisible());
    EXPECT_TRUE(chat.videoFinder()->isVisible());
    EXPECT_TRUE(chat.inputEdit()->isHidden());
    // The window was opened 300 high, so it has grown to make room for the picture.
    EXPECT_GE(chat.height(), 310);
    const QRect output = chat.videoOutput()->geometry();
    const QRect finder = chat.videoFinder()->geometry();
    // 176:144 within a pixel, at the centre of its area; the preview at the picture's lower-left corner.
    EXPECT_NEAR(output.width() * 144.0 / 176.0, output.height(), 1.0);
    EXPECT_EQ(finder.left(), output.left());
    EXPECT_EQ(finder.bottom(), output.bottom());
    EXPECT_EQ(finder.size(), QSize(100, 82));
    const QImage waiting = testsupport::saveScreenshot(view.get(), QStringLiteral("chat_rows_video_waiting"));
    ASSERT_FALSE(waiting.isNull());
    const QPoint middle = output.center();
    // The mask drops the alpha byte, which the colour constants do not include. The preview sits
    // in the corner, so the centre belongs to the large picture.
    EXPECT_EQ(waiting.pixel(middle) & 0xFFFFFF, VideoOutput::kWaitingColour);
    EXPECT_EQ(waiting.pixel(finder.center()) & 0xFFFFFF, VideoFinder::kWaitingColour);

    chat.showPeerPicture(testPicture(352, 288, Qt::white));
    chat.showLocalPicture(testPicture(160, 120, Qt::red));
    QCoreApplication::processEvents();
    const QImage pictures = testsupport::saveScreenshot(view.get(), QStringLiteral("chat_rows_video_pictures"));
    ASSERT_FALSE(pictures.isNull());
    // Only a difference is asked for, because scaling the gradient makes the exact colour at this
    // point unpredictable.
    EXPECT_NE(pictures.pixel(middle) & 0xFFFFFF, VideoOutput::kWaitingColour);
    EXPECT_NE(pictures, waiting);

    // "Chat" brings a short page and the input back, orange while shown; again hides them.
    EXPECT_EQ(commands(chat.buttonRow()), (std::vector<int>{kCommandEndCall, kCommandChatInVideo}));
    click(chat.buttonRow(), kCommandChatInVideo);
    // The window flips this by itself and rebuilds its row, so the second click below has to find
    // the button anew.
    EXPECT_TRUE(chat.chatShownInVideo());
    EXPECT_TRUE(chat.inputEdit()->isVisible());
    EXPECT_GE(chat.height(), 370);
    EXPECT_EQ(chat.currentLayout().page.height(), 100 - 3);
    EXPECT_EQ(chat.buttonRow()->getButtons()[2]->colors[0], 0xCD8C03u);
    shoot("chat_rows_video_with_chat");
    click(chat.buttonRow(), kCommandChatInVideo);
    EXPECT_FALSE(chat.chatShownInVideo());
    EXPECT_TRUE(chat.inputEdit()->isHidden());
    EXPECT_TRUE(log.commands.empty()) << "Chat is the window's own";

    // The call ends: the page and the input come back.
    enter(callIn(0, true, true));
    EXPECT_TRUE(chat.videoOutput()->isHidden());
    EXPECT_TRUE(chat.videoFinder()->isHidden());
    EXPECT_TRUE(chat.inputEdit()->isVisible());
    // The short page beside the video was 97 high, so more than 100 means that the full page is
    // back.
    EXPECT_GT(chat.currentLayout().page.height(), 100);
}

TEST_F(ChatViewRowsTest, RoomRowShowsTopicAndNickAndItsButtonsReport) {
    RosterElementContainer room(new RosterElement);
    room->jid = "lounge@conference.example.org";
    room->name = "lounge";
    room->network = 1;
    room->show = 1;
    // The record has to exist before the window is opened, as its first row is built from it. The
    // reference stays good for the whole test and is the handle for later changes.
    MucInfo& info = rooms.rooms[room->jid];
    info.room = room;
    info.joinedAt = 1;
    info.topic = u"Release plans\r\nand the next meeting";
    info.nick = u"alice";
    info.affiliation = 4;
    calls.call = callIn(3, false, false);  // a room has no call row, whatever is asked
    ChatView& chat = open(room, QSize(520, 300));
    // The topic is missing here because it has no command. Nickname comes twice, once for the
    // caption and once for the nick.
    EXPECT_EQ(commands(chat.buttonRow()),
              (std::vector<int>{kCommandTopic, kCommandNickname, kCommandNickname, kCommandRoomMenu}));
    EXPECT_EQ(chat.buttonRow()->getButtons()[1]->text.toUtf8(), "Release plans and the next meeting");
    EXPECT_TRUE(chat.callRow()->isHidden());
    expectUnclipped(chat.buttonRow());

    // Topic and Nickname wait, grey, until the room shows the user in it; they go grey again once the room
    // is left.
    const auto userButtonsEnabled = [&] {
        std::vector<bool> enabled;
        for (const Button* b : chat.buttonRow()->getButtons()) {
            // The nick has the Nickname command too but is of another kind, so the result has two
            // entries: Topic, then Nickname.
            if (b->kind == Button::Normal &&
                (b->commandId == kCommandTopic || b->commandId == kCommandNickname)) {
                // A button counts as enabled only if it also looks so; one that reacts but is
                // drawn grey gives false.
                enabled.push_back(b->enabled && b->colors[0] != 0x888888u);
            }
        }
        return enabled;
    };
    EXPECT_EQ(userButtonsEnabled(), (std::vector<bool>{false, false})) << "joined, not let in yet";
    shoot("chat_rows_room_not_in_yet");
    click(chat.buttonRow(), kCommandTopic);
    click(chat.buttonRow(), kCommandNickname);
    // Disabled buttons swallow the click, so nothing reaches the listener.
    EXPECT_TRUE(log.commands.empty());
    info.ownPresenceSeen = true;
    // Changing the record does not reach the row by itself; it is rebuilt on this call.
    chat.updateButtons();
    EXPECT_EQ(userButtonsEnabled(), (std::vector<bool>{true, true}));
    shoot("chat_rows_room");
    click(chat.buttonRow(), kCommandTopic);
    click(chat.buttonRow(), kCommandNickname);
    EXPECT_EQ(log.commands, (std::vector<int>{kCommandTopic, kCommandNickname}));
    info.joinedAt = 0;
    info.ownPresenceSeen = false;
    chat.updateButtons();
    EXPECT_EQ(userButtonsEnabled(), (std::vector<bool>{false, false})) << "left";
    // Joined again, so that the nick below is checked in the ordinary state of the room.
    info.joinedAt = 1;
    info.ownPresenceSeen = true;

    // The nick follows the room's record on the next rebuild.
    info.nick = u"alice2";
    chat.updateButtons();
    EXPECT_EQ(chat.buttonRow()->getButtons()[3]->text.toUtf8(), "alice2");
}

// In a room window of the program's default size the topic has the row's room beside a short nick, and the
// whole topic shows in a tooltip over it, line breaks and all.
TEST_F(ChatViewRowsTest, TheTopicFillsTheRowOfADefaultRoomWindowAndShowsWholeInATooltip) {
    RosterElementContainer room(new RosterElement);
    room->jid = "lounge@conference.example.org";
    room->name = "lounge";
    room->network = 1;
    room->show = 1;
    MucInfo& info = rooms.rooms[room->jid];
    info.room = room;
    info.joinedAt = 1;
    info.ownPresenceSeen = true;
    info.topic = u"Welcome to the room";
    info.nick = u"alice";
    ChatView& chat = open(room, QSize(400, 280));
    const Button* topic = chat.buttonRow()->getButtons()[1];
    // Makes sure that index 1 is the stretching topic before its width is measured.
    ASSERT_EQ(topic->kind, Button::Spring);
    // The button has to hold the text and the padding on both sides; with anything less, the end
    // of the topic would be cut off.
    EXPECT_GE(topic->rect.width(),
              textWidth(topic->text, topic->font) + topic->padding.left + topic->padding.right)
        << "the topic is cut";
    expectUnclipped(chat.buttonRow());
    shoot("chat_rows_room_default_size");

    // A topic longer than any row: cut there, whole in the tooltip.
    info.topic =
        u"Welcome to the room of the release team.\r\nPlans, dates and who does what are in the "
        u"pinned notes; ask before you change them.";
    chat.updateButtons();
    QApplication::processEvents();
    // Fetched again because the rebuild may have replaced the buttons, and the old pointer would
    // then lead nowhere.
    topic = chat.buttonRow()->getButtons()[1];
    const QPoint at(topic->rect.left + topic->rect.width() / 2, topic->rect.top + topic->rect.height() / 2);
    QTest::mouseMove(chat.buttonRow(), at);
    // This is the event Qt sends once the pointer has rested on a widget. Sending it directly
    // saves the hover delay and fixes the position.
    QHelpEvent help(QEvent::ToolTip, at, chat.buttonRow()->mapToGlobal(at));
    QApplication::sendEvent(chat.buttonRow(), &help);
    ASSERT_TRUE(testsupport::waitFor([] { return QToolTip::isVisible(); }));
    QTextDocument tip;
    // The tooltip's text is markup. Reading it through a document undoes the escapes and turns
    // breaks into line ends, so the comparison is with what the user sees.
    tip.setHtml(QToolTip::text());
    EXPECT_EQ(tip.toPlainText(),
              QStringLiteral("Welcome to the room of the release team.\nPlans, dates and who "
                             "does what are in the pinned notes; ask before you change them."));
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The tooltip's window has no public class, so it is looked up by its class name among the
        // top-level windows. This is for the picture alone; the text has been checked above.
        if (window->inherits("QTipLabel") && window->isVisible()) {
            EXPECT_FALSE(
                testsupport::saveScreenshot(window, QStringLiteral("chat_rows_room_topic_tooltip")).isNull());
        }
    }
    // Over the other buttons, no tooltip.
    const Button* nickname = chat.buttonRow()->getButtons()[2];
    const QPoint off(nickname->rect.left + 3, nickname->rect.top + 3);
    QHelpEvent elsewhere(QEvent::ToolTip, off, chat.buttonRow()->mapToGlobal(off));
    QApplication::sendEvent(chat.buttonRow(), &elsewhere);
    // Qt takes a tooltip down after a short delay, so the test waits for it to go instead of
    // looking once.
    EXPECT_TRUE(testsupport::waitFor([] { return !QToolTip::isVisible(); }));
}

}  // namespace
}  // namespace quorvalen
