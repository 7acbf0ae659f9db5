// The dial pad end to end: alice signs in against Prosody, where an account named as a telephone number at
// the service's domain is signed in by a slixmpp client with the gateway's resource "Halvermoss". She opens
// the dial pad from the main window, types and taps the number and calls it (the gateway's chat window opens
// and the call's initiate reaches the gateway), adds it under a name, and opens the calling rates, which the
// service's site (the HTTPS page fixture) shows in the web-page window.
#include "e2e/E2eSession.h"
#include "e2e/RunningProgram.h"
#include "e2e/WindowStep.h"
#include "support/Screenshots.h"
#include "support/TestCa.h"
#include "support/TestSupport.h"
#include "support/WebPageStandIns.h"

#include "app/MainForm.h"
#include "platform/QtText.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/DialpadView.h"
#include "ui/webview/WebHelperClient.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QJsonObject>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::E2eSession;
using e2e::RunningProgram;

namespace {

const char* const kNumber = "+442079460000";
const char* const kGatewayPassword = "gateway-secret";

/// The button of a row with that command; null when the row has none.
Button* buttonOf(ButtonsPanel* row, int command) {
    for (Button* button : row->getButtons()) {
        if (button->commandId == command) {
            return button;
        }
    }
    return nullptr;
}

QPoint keyCentre(const DialpadView& pad, int command) {
    for (const Button& button : pad.padButtons()) {
        if (button.commandId == command) {
            return button.rect.toQRect().center();
        }
    }
    ADD_FAILURE() << "no key " << command;
    return {};
}

class DialpadEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ca_.ok());
        const testsupport::TestCa::Issued issued = ca_.issue("pages", {"127.0.0.1"});
        ASSERT_TRUE(pages_.start(issued.certPath, issued.keyPath)) << pages_.failure();
        ASSERT_TRUE(session_.start([](testservers::ProsodyServer& server) {
            return server.addUser(kNumber, kGatewayPassword);
        })) << session_.failure();
        // The service's site is the page fixture; the service's domain is the test server's.
        E2eSession::writeEndpoints("siteBase=" + pages_.url("/", "https").toUtf8() + "\r\n");
        ASSERT_TRUE(gateway_.start(session_.server(), std::string(kNumber) + "@localhost/Halvermoss",
                                   kGatewayPassword))
            << gateway_.failure();
        session_.saveAliceAccount();
        // The call's sound comes from a second of silence and goes to a file, not to a sound server.
        testsupport::writeFile(folder_.file("silence.raw"), std::string(16000, '\0'));
        capture_ = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_CAPTURE", folder_.file("silence.raw").c_str());
        playback_ = std::make_unique<testsupport::ScopedEnv>("QUORVALEN_CALL_PLAYBACK", folder_.file("heard.wav").c_str());
    }

    /// The program signed in as alice, the dial pad opened with "Dial pad" in the main window's upper row.
    DialpadView* openDialPad(RunningProgram& rig) {
        EXPECT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << session_.server().log();
        auto* upper = dynamic_cast<ButtonsPanel*>(E2eSession::findWidget("upperButtons"));
        Button* dialPad = upper != nullptr ? buttonOf(upper, 55112) : nullptr;
        if (dialPad == nullptr) {
            ADD_FAILURE() << "no Dial pad button";
            return nullptr;
        }
        QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, dialPad->rect.toQRect().center());
        auto* pad = dynamic_cast<DialpadView*>(E2eSession::findWidget("DialpadView"));
        EXPECT_TRUE(pad != nullptr && E2eSession::runUntil([&] { return pad->isVisible(); }));
        return pad;
    }

    testsupport::TempDir folder_;
    testsupport::TestCa ca_{folder_.path()};
    testsupport::PageServer pages_{PAGE_SERVER};
    E2eSession session_;
    testservers::SlixmppPeer gateway_;
    // The call engine's media sockets stay on this machine.
    testsupport::ScopedEnv bind_{"QUORVALEN_CALL_BIND", "127.0.0.1"};
    std::unique_ptr<testsupport::ScopedEnv> capture_;
    std::unique_ptr<testsupport::ScopedEnv> playback_;
};

TEST_F(DialpadEndToEndTest, TypedNumberIsCalledAtTheGatewayAndAddedUnderAName) {
    RunningProgram rig;
    DialpadView* pad = openDialPad(rig);
    ASSERT_NE(pad, nullptr);
    QWidget* main = rig.form().view() != nullptr ? dynamic_cast<QWidget*>(rig.form().view()) : nullptr;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(pad->geometry().top(), main->geometry().top());
    EXPECT_FALSE(pad->frameGeometry().intersects(main->frameGeometry())) << "beside the main window";

    // Typed on the keyboard, the last digit tapped on the pad.
    QLineEdit* edit = pad->numberEdit();
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClicks(edit, QStringLiteral("+44 20 7946 000"));
    QTest::mouseClick(pad, Qt::LeftButton, Qt::NoModifier, keyCentre(*pad, 55200));
    EXPECT_EQ(pad->number().toUtf8(), kNumber);
    pad->repaint();
    ASSERT_FALSE(testsupport::saveScreenshot(pad, QStringLiteral("e2e_dialpad_number")).isNull());

    // Call: the gateway's chat window opens, the pad goes, and the call's initiate reaches the gateway.
    QTest::mouseClick(pad, Qt::LeftButton, Qt::NoModifier, keyCentre(*pad, 55213));
    const String jid = String::fromUtf8(std::string(kNumber) + "@localhost");
    ChatView* chat = nullptr;
    ASSERT_TRUE(E2eSession::runUntil([&] {
        RosterElement* contact = rig.form().chats().findContact(jid);
        chat = contact != nullptr ? dynamic_cast<ChatView*>(rig.form().chats().findChatView(contact)) : nullptr;
        return chat != nullptr && chat->isVisible();
    }));
    EXPECT_FALSE(pad->isVisible());
    // The program's loop runs while the gateway is waited for: the call's stanzas leave from it.
    const auto initiateArrived = [&] {
        for (const std::string& line : gateway_.lines()) {
            if (line.rfind("session alice@localhost/", 0) == 0 && line.find(" initiate ") != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    const bool initiate = E2eSession::runUntil(initiateArrived, 30s);
    EXPECT_TRUE(initiate) << gateway_.output() << chat->page()->document()->toPlainText().toStdString();
    chat->repaint();
    ASSERT_FALSE(testsupport::saveScreenshot(chat->window(), QStringLiteral("e2e_dialpad_call_chat")).isNull());
    rig.form().onContactCommand(rig.form().chats().findContact(jid), 55018);

    // Add: the number (kept while the pad was hidden) goes to the roster under the name entered.
    pad = openDialPad(rig);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->number().toUtf8(), kNumber);
    QString offered;
    e2e::WindowStep name(QStringLiteral("phoneAddedDialog"), [&](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("1030"));
        offered = edit->text();
        edit->setText(QStringLiteral("Gateway Gus"));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QTest::mouseClick(pad, Qt::LeftButton, Qt::NoModifier, keyCentre(*pad, 55212));
    ASSERT_TRUE(E2eSession::runUntil([&] { return name.done; }));
    EXPECT_EQ(offered.toStdString(), std::string("Phone:  <") + kNumber + ">");
    auto* list = dynamic_cast<ContactList*>(E2eSession::findWidget("contactList"));
    ASSERT_NE(list, nullptr);
    const auto listed = [&] {
        for (DrawableItem* item : list->shownItems()) {
            if (static_cast<ContactItem*>(item)->name() == String(u"Gateway Gus")) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(E2eSession::runUntil(listed)) << session_.server().log();
    EXPECT_TRUE(pad->isVisible()) << "adding keeps the pad open";
    list->window()->repaint();
    ASSERT_FALSE(testsupport::saveScreenshot(list->window(), QStringLiteral("e2e_dialpad_added_contact")).isNull());
}

TEST_F(DialpadEndToEndTest, RatesOpenTheSitesPageInTheWebPageWindow) {
    testsupport::TrustingHome home(ca_.caCertPath());
    ASSERT_TRUE(home.ok());
    WebHelperClient::Options options;
    options.helperPath = QStringLiteral(WEB_HELPER);
    options.disableGpu = true;
    options.connectTimeout = 120s;
    // The web engine's own library frees objects through a base of another size and leaves its threads'
    // objects at exit (see the web-page window's tests): those two checks stay off in its process only.
    options.environment = {QStringLiteral("HOME=") + QString::fromStdString(home.path()),
                           QStringLiteral("ASAN_OPTIONS=detect_leaks=0:strict_string_checks=0:"
                                          "detect_stack_use_after_return=1:new_delete_type_mismatch=0")};
    WebHelperClient web(options);
    RunningProgram rig([&](MainFormServices& services) { services.webPage = &web; });
    DialpadView* pad = openDialPad(rig);
    ASSERT_NE(pad, nullptr);

    Button* rates = buttonOf(pad->countryRow(), 55218);
    ASSERT_NE(rates, nullptr);
    QTest::mouseClick(pad->countryRow(), Qt::LeftButton, Qt::NoModifier, rates->rect.toQRect().center());
    // The sanitized web engine starts slowly on a busy machine.
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return web.isShown() && web.isComplete() && web.queryState().value("title").toString() == "Rates"; },
        300s))
        << pages_.log();
    const QJsonObject state = web.queryState();
    EXPECT_EQ(QUrl(state.value("url").toString()).path(), QStringLiteral("/tools/rates.shtml"));
    EXPECT_EQ(state.value("windowTitle").toString(), QStringLiteral("Rates"));
    EXPECT_TRUE(state.value("lastLoadOk").toBool());
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(state.value("x").toInt(), work.x() + (work.width() - 1024) / 2);
    EXPECT_EQ(state.value("y").toInt(), work.y() + (work.height() - 650) / 2);
    EXPECT_EQ(state.value("width").toInt(), 1024);
    EXPECT_EQ(state.value("height").toInt(), 650);
    EXPECT_EQ(pages_.requests("/tools/rates.shtml"), 1);

    // The picture once the page's dark heading is on the screen.
    QImage shot;
    ASSERT_TRUE(E2eSession::runUntil(
        [&] {
            shot = QGuiApplication::primaryScreen()
                       ->grabWindow(static_cast<WId>(web.queryState().value("winId").toString().toULongLong()))
                       .toImage();
            for (int y = 20; y < std::min(shot.height(), 120); ++y) {
                for (int x = 0; x < std::min(shot.width(), 300); ++x) {
                    if (qGray(shot.pixel(x, y)) < 80) {
                        return true;
                    }
                }
            }
            return false;
        },
        120s));
    EXPECT_TRUE(testsupport::saveScreenshot(shot, QStringLiteral("e2e_dialpad_rates_page")));

    // A second page reuses the window, under its own title.
    const qint64 helper = web.helperPid();
    rig.form().showWebPage(pages_.url("/second", "https"), u"Second page");
    ASSERT_TRUE(E2eSession::runUntil(
        [&] { return web.isComplete() && web.queryState().value("title").toString() == "Second"; }, 120s));
    EXPECT_EQ(web.queryState().value("windowTitle").toString(), QStringLiteral("Second page"));
    EXPECT_EQ(web.helperPid(), helper);
    // Another site's page does not open.
    rig.form().showWebPage(u"https://127.0.0.2/tools/rates.shtml", u"Elsewhere");
    EXPECT_EQ(web.queryState().value("windowTitle").toString(), QStringLiteral("Second page"));
}

}  // namespace
