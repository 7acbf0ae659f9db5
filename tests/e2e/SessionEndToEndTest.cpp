// Signing out and in again end to end: the program's own controller and windows, the real engine, Prosody
// and bob's client. Signing out leaves no chat window; the next session has one window for bob, whose web
// links reach the desktop's opener (a recording one) while other links reach nothing.
#include "e2e/E2eSession.h"
#include "e2e/PaintCounter.h"

#include "app/ChatWindows.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/OwnStatus.h"
#include "support/Screenshots.h"
#include "ui/toolkit/UrlRecorder.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextDocument>

#include <string>

using namespace quorvalen;

namespace {

/// The chat windows shown on the screen.
int shownChatWindows() {
    int shown = 0;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (dynamic_cast<ChatView*>(widget) != nullptr && widget->isVisible()) {
            ++shown;
        }
    }
    return shown;
}

/// Clicks the middle of the first place the page shows the text; false when it shows none.
bool clickText(ChatPage& page, const QString& text) {
    const QTextCursor found = page.document()->find(text);
    if (found.isNull()) {
        return false;
    }
    QTextCursor middle(page.document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    page.setTextCursor(middle);
    page.ensureCursorVisible();
    QTest::mouseClick(page.viewport(), Qt::LeftButton, {}, page.cursorRect(middle).center());
    return true;
}

class SessionEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            using Entry = testservers::ProsodyServer::RosterEntry;
            return server.writeRoster("alice", {Entry{"bob@localhost", "Bob"}}) &&
                   server.writeRoster("bob", {Entry{"alice@localhost", "Alice"}});
        })) << session_.failure();
        session_.saveAliceAccount();
        program_ = std::make_unique<ProgramMainForm>();
        program_->showMainWindow();
        ASSERT_TRUE(waitReady()) << session_.server().log();
    }
    void TearDown() override { program_.reset(); }

    MainForm& form() const { return program_->mainForm(); }
    bool waitReady() const {
        return e2e::E2eSession::runUntil([&] { return form().connectionState() == ConnectionControl::kReady; });
    }
    /// Bob writes the text to alice; the view it shows in once it is on the screen, else null.
    ChatView* bobWrites(const std::string& text) {
        if (!session_.bob().command("message alice@localhost " + text)) {
            return nullptr;
        }
        ChatView* view = nullptr;
        e2e::E2eSession::runUntil([&] {
            RosterElement* bob = form().chats().findContact(u"bob@localhost");
            view = static_cast<ChatView*>(form().chats().findChatView(bob));
            return view != nullptr && view->isVisible() &&
                   view->page()->document()->toPlainText().contains(QString::fromStdString(text));
        });
        return view != nullptr && view->isVisible() ? view : nullptr;
    }

    e2e::E2eSession session_;
    std::unique_ptr<ProgramMainForm> program_;
};

TEST_F(SessionEndToEndTest, SigningOutClosesTheChatsAndTheNextSessionHasOneWindowWhoseWebLinksOpen) {
    // Alice and bob chat.
    ChatView* first = bobWrites("hello alice");
    ASSERT_NE(first, nullptr) << session_.bob().output();
    first->setInputText(u"hi bob");
    QTest::keyClick(first->inputEdit(), Qt::Key_Return);
    ASSERT_TRUE(session_.bob().waitFor(" chat hi bob")) << session_.bob().output();
    ASSERT_EQ(WindowStack::all().size(), 1u);

    // Sign out from the status menu's command: no chat window and no stack is left.
    QWidget* loginPanel = e2e::E2eSession::findWidget("loginPanel");
    ASSERT_NE(loginPanel, nullptr);
    e2e::PaintCounter loginPaints(loginPanel);
    form().onStatusCommand(kStatusSignOut, String());
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return form().connectionState() == ConnectionControl::kOffline && form().chats().views().empty() &&
               WindowStack::all().empty() && shownChatWindows() == 0;
    }));
    EXPECT_FALSE(form().blinking());
    QWidget* signIn = e2e::E2eSession::findWidget("signInButton");
    ASSERT_NE(signIn, nullptr);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        return signIn->isVisible() && signIn->isEnabled() && loginPaints.count > 0;
    }));
    QApplication::processEvents();
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_session_signed_out"));

    // Signed in again, bob writes: exactly one window for him.
    QTest::mouseClick(signIn, Qt::LeftButton);
    ASSERT_TRUE(waitReady()) << session_.server().log();
    const QString link = QStringLiteral("https://127.0.0.1:%1/").arg(session_.server().starttlsPort());
    ChatView* view = bobWrites("back again, see " + link.toStdString());
    ASSERT_NE(view, nullptr) << session_.bob().output();
    EXPECT_EQ(form().chats().views().size(), 1u);
    EXPECT_EQ(WindowStack::all().size(), 1u);
    EXPECT_EQ(shownChatWindows(), 1);
    EXPECT_FALSE(view->page()->document()->toPlainText().contains(QStringLiteral("hello alice")));
    QApplication::processEvents();
    testsupport::saveScreenshot(view->window(), QStringLiteral("e2e_session_bob_again"));

    // The web link reaches the desktop's opener; a file link, offered to the page, reaches nothing.
    UrlRecorder opener({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                        QStringLiteral("file")});
    ASSERT_TRUE(clickText(*view->page(), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return !opener.opened.empty(); }));
    EXPECT_EQ(opener.opened, QStringList{link});
    view->page()->navigate(u"file:///etc/passwd", false);
    view->page()->navigate(u"mailto:bob@localhost", false);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return opener.opened.size() == 2; }));
    EXPECT_EQ(opener.opened, (QStringList{link, QStringLiteral("mailto:bob@localhost")}));
}

}  // namespace
