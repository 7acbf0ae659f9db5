// Chatting end to end: the program's own controller and chat windows, the real engine, Prosody and bob's
// client on the other side. Sounds and toasts are recording stand-ins, so what the controller asks of them
// can be checked.
#include "e2e/E2eSession.h"

#include "app/ChatFakes.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "support/Screenshots.h"
#include "support/ShownText.h"
#include "ui/toolkit/Caption.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/KeyboardIcon.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QRegularExpression>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

// The bare address is what the contact is looked up by, while the messages he sends come from a
// full JID with a resource after the slash.
constexpr const char16_t* kBob = u"bob@localhost";

/// Passes every report of a chat window on to the controller, keeping the links clicked.
class LinkRecorder : public ChatViewListener {
public:
    // Only a reference to the wrapped listener is kept, so that listener has to outlive this
    // recorder.
    explicit LinkRecorder(ChatViewListener& next) : next_(next) {}
    void onChatSend(ChatWindowView* view, const String& text) override { next_.onChatSend(view, text); }
    void onChatClose(ChatWindowView* view) override { next_.onChatClose(view); }
    void onChatActivated(ChatWindowView* view) override { next_.onChatActivated(view); }
    void onContactCommand(RosterElement* contact, int command) override {
        next_.onContactCommand(contact, command);
    }
    void onChatTypingStart(ChatWindowView* view) override { next_.onChatTypingStart(view); }
    void onChatTypingStop(ChatWindowView* view) override { next_.onChatTypingStop(view); }
    void onChatLinkClicked(ChatWindowView* view, const String& url) override {
        // The address is noted before the call is forwarded, so a click counts as recorded
        // whatever the controller then does with it.
        links.push_back(url.toUtf8());
        next_.onChatLinkClicked(view, url);
    }
    std::vector<std::string> links;

private:
    ChatViewListener& next_;
};

/// The program as start-up makes it, signed in as alice (remembered account), with recording sounds and
/// toasts in place of the real ones.
class ChatEndToEndTest : public ::testing::Test {
protected:
    // The order matters: the server must run and alice's account must be saved before the program
    // is built, because it signs in from the remembered account. The callback passed to the
    // constructor swaps the sounds, the toasts and the chat window factory before the controller
    // uses them.
    void SetUp() override {
        ASSERT_TRUE(session_.start()) << session_.failure();
        session_.saveAliceAccount();
        program_ = std::make_unique<ProgramMainForm>([this](MainFormServices& services) {
            services.sounds = &sounds_;
            services.makeToastStack = [this](NotificationStackListener&) {
                auto toasts = std::make_unique<RecordingToasts>();
                // The raw pointer is taken before ownership moves out, so the tests can still read
                // what was recorded. The listener argument is left unused, so these toasts report
                // nothing back.
                toasts_ = toasts.get();
                return std::unique_ptr<ToastStackView>(std::move(toasts));
            };
            // The factory already in place is captured as `make` before the assignment replaces
            // it. Calling services.makeChatWindow from inside the new lambda would make it call
            // itself.
            services.makeChatWindow = [this, make = services.makeChatWindow](
                                          const RosterElementContainer& contact, ChatViewListener& listener) {
                // Each window gets its own recorder, in the order the windows are made. The
                // recorders are held by pointer, so the reference given to a window stays good
                // when the vector grows.
                recorders_.push_back(std::make_unique<LinkRecorder>(listener));
                return make(contact, *recorders_.back());
            };
        });
        program_->showMainWindow();
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return form().connectionState() == ConnectionControl::kReady;
        })) << session_.server().log();
        // Bob as the roster would give him: named and online.
        bob_ = form().findOrCreateContact(kBob);
        bob_->name = u"Bob Builder";
        bob_->show = 1;
        bob_->notInRoster = false;
    }
    void TearDown() override {
        // The program goes first because its chat windows still refer to the recorders. From here
        // on toasts_ and bob_ must not be used.
        program_.reset();
        recorders_.clear();
    }

    MainForm& form() const { return program_->mainForm(); }
    // Gives null while bob has no window, which the waits below test for. The cast is unchecked
    // and relies on the factory making ChatView objects.
    ChatView* bobsWindow() const { return static_cast<ChatView*>(form().chats().findChatView(bob_)); }
    static QString pageText(ChatView* view) { return testsupport::shownBlocksText(*view->page()->document()); }
    /// The chat states bob has received from alice, in order.
    std::vector<std::string> statesAtBob() const {
        // The whole output is read again on each call, so the list only grows during a test. A
        // line such as "chatstate alice@localhost/x composing" gives "composing", the word after
        // its last space.
        std::vector<std::string> states;
        for (const std::string& line : session_.bob().lines()) {
            if (line.rfind("chatstate alice@localhost/", 0) == 0) {
                states.push_back(line.substr(line.rfind(' ') + 1));
            }
        }
        return states;
    }

    // Mutable so that the const helper statesAtBob() can reach bob's client. Declared first, it is
    // destroyed last, after the program that is connected to its server.
    mutable e2e::E2eSession session_;
    RecordingSounds sounds_;
    // Null until the controller asks for its toast stack.
    RecordingToasts* toasts_ = nullptr;  ///< owned by the controller
    // Declared before program_, so that even without TearDown the recorders would be destroyed
    // after the windows that use them.
    std::vector<std::unique_ptr<LinkRecorder>> recorders_;
    std::unique_ptr<ProgramMainForm> program_;
    RosterElement* bob_ = nullptr;
};

TEST_F(ChatEndToEndTest, BobsMessagesOpenAWindowWithoutTheFocusShowHisTypingAndToastWhenCovered) {
    ASSERT_TRUE(session_.bob().command("message alice@localhost hello"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobsWindow() != nullptr && bobsWindow()->isVisible() &&
               pageText(bobsWindow()).contains("hello");
    }));
    ChatView* view = bobsWindow();
    EXPECT_TRUE(pageText(view).contains(QStringLiteral("\u2068Bob\u2069: \u2068hello\u2069")))
        << pageText(view).toStdString();
    // The window has opened by itself, so it must draw attention by flashing and not by taking the
    // focus from what the user is doing.
    EXPECT_FALSE(view->isActive());
    EXPECT_NE(QApplication::activeWindow(), view->window());
    EXPECT_TRUE(view->isFlashing());
    EXPECT_TRUE(form().blinking());
    // Comparing the whole list also proves that one message played one sound and no more.
    EXPECT_EQ(sounds_.played, std::vector<int>{310});
    EXPECT_TRUE(toasts_->chats.empty()) << "an uncovered window needs no toast";
    EXPECT_TRUE(view->peerJid().startsWith(String(u"bob@localhost/")));
    QApplication::processEvents();
    testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_chat_incoming"));

    ASSERT_TRUE(session_.bob().command("chatstate alice@localhost composing"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return view->peerTyping(); }));
    // While he types, the name stands inside a sentence and is wrapped in the isolates U+2068 and
    // U+2069. Once he pauses, the title is the bare name again, without them.
    EXPECT_EQ(view->caption()->title(), String(u"\u2068Bob Builder\u2069 is typing"));
    QApplication::processEvents();
    EXPECT_TRUE(view->keyboardIcon()->isVisible());
    testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_chat_peer_typing"));
    ASSERT_TRUE(session_.bob().command("chatstate alice@localhost paused"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !view->peerTyping(); }));
    EXPECT_EQ(view->caption()->title(), String(u"Bob Builder"));

    // A window put over the chat: the next message also goes to a toast and marks the chat unread.
    QWidget cover;
    cover.setObjectName(QStringLiteral("coveringWindow"));
    // Ten pixels more on each side of the frame, so that no edge of the chat window is left
    // showing.
    cover.setGeometry(view->window()->frameGeometry().adjusted(-10, -10, 10, 10));
    cover.show();
    cover.raise();
    // The covering must have taken effect before bob writes, or the message could be handled as if
    // the window were still in view and raise no toast.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !view->isUnobscured(); }));
    ASSERT_TRUE(session_.bob().command("message alice@localhost are you there?"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !toasts_->chats.empty(); }));
    // One entry only: the earlier "hello", which came while the window was uncovered, has left
    // nothing here.
    EXPECT_EQ(toasts_->chats, std::vector<std::string>{"bob@localhost are you there?"});
    EXPECT_TRUE(bob_->unread);
    EXPECT_TRUE(pageText(view).contains(QStringLiteral("are you there?")));
}

TEST_F(ChatEndToEndTest, AlicesTypingAndLinesReachBobAndAnUnknownAccountAnswersWithARedLine) {
    form().chats().showChatView(bob_, true);
    ChatView* view = bobsWindow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return view->isVisible(); }));
    // Bob's chat states reach alice's window through his full JID.
    ASSERT_TRUE(session_.bob().command("chatstate alice@localhost active"));

    QTest::keyClicks(view->inputEdit(), QStringLiteral("see you"));
    // Taken after the last key has been sent, so the pause measured below starts at the end of the
    // typing and not at its beginning.
    const auto lastKey = std::chrono::steady_clock::now();
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !statesAtBob().empty(); })) << session_.bob().output();
    // Seven keys were typed but a single "composing" reached bob: the state is sent on a change,
    // not for each key.
    EXPECT_EQ(statesAtBob(), std::vector<std::string>{"composing"});
    // The wait is longer than the eight seconds allowed below, so a state that comes somewhat late
    // fails on its measured time and not on a timeout.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return statesAtBob().size() == 2; }, 15s));
    const auto pause = std::chrono::steady_clock::now() - lastKey;
    EXPECT_EQ(statesAtBob().back(), "active");
    // The measured time includes the trip to bob and the polling, hence a range and not an exact
    // value.
    EXPECT_GE(pause, 5s);
    EXPECT_LT(pause, 8s);

    QTest::keyClick(view->inputEdit(), Qt::Key_Return);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        for (const std::string& line : session_.bob().lines()) {
            // The sender is matched up to the slash because alice's resource is not fixed here;
            // the type and the text are then looked for in the rest of the line.
            if (line.rfind("message alice@localhost/", 0) == 0 &&
                line.find(" chat see you") != std::string::npos) {
                return true;
            }
        }
        return false;
    })) << session_.bob().output();
    EXPECT_TRUE(view->inputText().isEmpty());
    EXPECT_TRUE(pageText(view).contains(QStringLiteral("\u2068alice@localhost\u2069: \u2068see you\u2069")))
        << pageText(view).toStdString();

    // Bob starts typing and goes offline without a word (he tells alice directly: she is not in his roster):
    // his going offline ends the typing he never stops.
    ASSERT_TRUE(session_.bob().command("chatstate alice@localhost composing"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return view->peerTyping(); }));
    ASSERT_TRUE(session_.bob().command("raw <presence to='alice@localhost' type='unavailable'/>"));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return bob_->show == 0; }));
    EXPECT_FALSE(view->peerTyping());
    EXPECT_EQ(view->caption()->title(), String(u"Bob Builder"));
    // Bob leaves and his account goes; what alice writes next comes back as an error, shown in red.
    ASSERT_TRUE(session_.bob().command("quit"));
    // Waiting for the disconnect makes sure bob's session is over before his account is deleted
    // and the next line is sent.
    ASSERT_TRUE(session_.bob().waitFor("disconnected")) << session_.bob().output();
    ASSERT_TRUE(session_.server().deleteUser("bob")) << session_.server().failure();
    view->setInputText(u"still there?");
    QTest::keyClick(view->inputEdit(), Qt::Key_Return);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return pageText(view).contains(QStringLiteral("[Error")); }))
        << pageText(view).toStdString() << session_.server().log();
    // The colour exists only in the formatting, so it is looked for in the HTML and not in the
    // plain text.
    const QString html = view->page()->document()->toHtml();
    EXPECT_TRUE(html.contains(QStringLiteral("#c00000"))) << html.toStdString();
    // The server's answer carries no legacy code: its condition's number stands in, after any text the
    // server gave; that text and the code are each an isolate of their own in the program's words.
    const QString last = pageText(view).section(QLatin1Char('\n'), -1);
    // A line ending in "[Error 404]", with 404 in its isolate, would match. The isolate in front
    // may be empty but must be there, and the code must have three digits, the first from 1 to 5.
    const QRegularExpression errorLine(
        QStringLiteral("^\u2068[^\u2069]*\u2069 \\[Error \u2068[1-5][0-9][0-9]\u2069\\]$"));
    EXPECT_TRUE(errorLine.match(last).hasMatch())
        << last.toStdString();
    QApplication::processEvents();
    testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_chat_error_line"));
}

}  // namespace

namespace {

/// One run of a document's text with its format.
struct Fragment {
    QString text;
    QTextCharFormat format;
    // Counted in characters from the start of the document, as QTextCursor::setPosition() expects.
    int position;
};

// Walks the blocks in order, and the fragments within each. A fragment is a stretch of one format,
// so a link or a bold word comes out as an entry of its own, apart from the text around it.
std::vector<Fragment> fragments(const QTextDocument& document) {
    std::vector<Fragment> out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            out.push_back({fragment.text(), fragment.charFormat(), fragment.position()});
        }
    }
    return out;
}

// Matches a fragment's entire text, not a part of it, and returns the first match or null. The
// pointer leads into the vector passed in and is good only as long as that vector is alive and
// unchanged.
const Fragment* findFragment(const std::vector<Fragment>& all, const QString& text) {
    for (const Fragment& fragment : all) {
        if (fragment.text == text) {
            return &fragment;
        }
    }
    return nullptr;
}

TEST_F(ChatEndToEndTest, BobsTextsArriveAsLinksPicturesEmphasisAndPlainText) {
    const char* texts[] = {
        "see www.example.com, ok",
        "join room@conference.localhost now",
        "HTTP://EXAMPLE.ORG/A",
        "hi :-) there",
        "*bold* and _it_",
        "smile \xF0\x9F\x98\x80",
        "<script>alert(1)</script> & \"q\" 'a'",
    };
    for (const char* text : texts) {
        ASSERT_TRUE(session_.bob().command(std::string("message alice@localhost ") + text));
    }
    // Only the last text contains 'a' in quotes, so once it shows, the ones sent before it on the
    // same stream have arrived too.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return bobsWindow() != nullptr && pageText(bobsWindow()).contains(QStringLiteral("'a'"));
    })) << (bobsWindow() ? pageText(bobsWindow()).toStdString() : std::string());
    ChatView* view = bobsWindow();
    const QTextDocument& document = *view->page()->document();
    const std::vector<Fragment> all = fragments(document);

    struct Link {
        const char* text;
        const char* href;
    };
    const Link links[] = {
        {"www.example.com,", "http://www.example.com"},
        {"room@conference.localhost", "conference:room@conference.localhost"},
        {"HTTP://EXAMPLE.ORG/A", "HTTP://EXAMPLE.ORG/A"},
    };
    for (const Link& link : links) {
        // Each link is an embedding of its own, so that it reads as its address among text of either
        // direction.
        const Fragment* fragment = findFragment(
            all, QStringLiteral("\u202A") + QString::fromUtf8(link.text) + QStringLiteral("\u202C"));
        ASSERT_NE(fragment, nullptr) << link.text;
        EXPECT_EQ(fragment->format.anchorHref(), QString::fromUtf8(link.href));
    }
    int anchors = 0;
    int smileys = 0;
    for (const Fragment& fragment : all) {
        anchors += fragment.format.isAnchor() ? 1 : 0;
        smileys +=
            fragment.format.isImageFormat() && fragment.format.toImageFormat().name().contains("smile_") ? 1
                                                                                                         : 0;
    }
    // The totals catch what the lookups above cannot: a link or picture made from a text that
    // should have stayed plain. Of the two smiling texts, only ":-)" becomes a picture, while the
    // emoji character stays text.
    EXPECT_EQ(anchors, 3);
    EXPECT_EQ(smileys, 1);
    const Fragment* bold = findFragment(all, QStringLiteral("bold"));
    const Fragment* italic = findFragment(all, QStringLiteral("it"));
    ASSERT_NE(bold, nullptr);
    ASSERT_NE(italic, nullptr);
    // The lookup for "bold" needs an exact match, so this also shows that the asterisks are not
    // part of the bold run.
    EXPECT_EQ(bold->format.fontWeight(), QFont::Bold);
    EXPECT_TRUE(italic->format.fontItalic());
    const QString text = pageText(view);
    EXPECT_TRUE(text.contains(QString::fromUtf8("smile \xF0\x9F\x98\x80")));
    // The markup must appear character for character, which shows that it was inserted as text and
    // not interpreted as HTML.
    EXPECT_TRUE(text.contains(QStringLiteral("<script>alert(1)</script> & \"q\" 'a'"))) << text.toStdString();
    QApplication::processEvents();
    testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_chat_rendered_texts"));

    // A click on the room's address reports it to the controller.
    const Fragment* room = findFragment(all, QStringLiteral("\u202Aroom@conference.localhost\u202C"));
    ASSERT_NE(room, nullptr);
    QTextCursor cursor(view->page()->document());
    // The fragment begins with the invisible U+202A, so an offset of 1 is just before the "r" and
    // 2 is between "r" and "o", a place inside the link.
    cursor.setPosition(room->position + 2);
    view->page()->ensureCursorVisible();
    const QRect at = view->page()->cursorRect(cursor);
    // cursorRect() answers in viewport coordinates, so the click goes to the viewport and not to
    // the page widget itself.
    QTest::mouseClick(view->page()->viewport(), Qt::LeftButton, {}, at.center());
    // Bob's window is the first one made in this test, so its recorder is at the front.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !recorders_.front()->links.empty(); }));
    EXPECT_EQ(recorders_.front()->links, std::vector<std::string>{"conference:room@conference.localhost"});
}

}  // namespace
