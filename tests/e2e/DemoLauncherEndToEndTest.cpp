// The demo end to end, started as scripts/run starts it: the launcher with the built client on a private X
// server, against its own Prosody and bob's client. What counts is what the server's side sees (bob's peer),
// the picture of the signed-in window, and that nothing is left once the demo ends. Then the client's
// windows in the demo's set-up (the program in this process, with the home and server the launcher makes):
// each entry leads to the demo server or says plainly what the demo has not.
#include "DemoClientHome.h"
#include "DemoServer.h"
#include "e2e/DiscoBrowser.h"
#include "e2e/E2eSession.h"
#include "e2e/MenuChoice.h"
#include "e2e/RunningProgram.h"
#include "e2e/WindowStep.h"
#include "support/Screenshots.h"
#include "support/TestSupport.h"

#include "app/Calls.h"
#include "app/ChatWindows.h"
#include "app/DataFolderPreparation.h"
#include "app/InstanceLock.h"
#include "app/MainForm.h"
#include "base/DataFolders.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "ui/dialogs/DiscoDrawableItem.h"
#include "ui/dialogs/DiscoItemsView.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/ScrollView.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/DialpadView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class DemoLauncherEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display_.start()) << display_.failure(); }

    /// Starts the launcher with the demo server, as `scripts/run --demo` does.
    void startDemo(const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv = {QUORVALEN_DEMO_LAUNCHER, "--client", QUORVALEN_PROGRAM, "--demo"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.push_back("--");
        // A log of its own for each start, so no line of an earlier run is read again.
        const std::string log = logs_.file("launcher" + std::to_string(++starts_) + ".log");
        ASSERT_TRUE(launcher_.start(argv, log, {"DISPLAY=" + display_.display()})) << launcher_.failure();
    }

    /// The rest of the launcher's first line that starts with the prefix; "" when there is none.
    std::string said(const std::string& prefix) const {
        std::istringstream lines(launcher_.log());
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(prefix, 0) == 0) {
                return line.substr(prefix.size());
            }
        }
        return std::string();
    }

    bool launcherEnded(std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (launcher_.running()) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    /// Every process the launcher named is gone, no process names the demo folder on its command line, and
    /// the folder itself is gone.
    void expectNothingLeft() {
        const std::string log = launcher_.log();
        const std::string folder = said("Demo folder: ");
        ASSERT_FALSE(folder.empty()) << log;
        const std::regex pidPattern("pid ([0-9]+)");
        int named = 0;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), pidPattern); it != std::sregex_iterator();
             ++it) {
            const pid_t pid = std::stoi((*it)[1]);
            ++named;
            EXPECT_TRUE(kill(pid, 0) != 0 && errno == ESRCH) << "pid " << pid << " is still there\n" << log;
        }
        EXPECT_EQ(named, 4) << "Prosody, bob, the service's component and the client\n" << log;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string commandLine = testsupport::readFile(entry.path().string() + "/cmdline");
            EXPECT_EQ(commandLine.find(folder), std::string::npos) << entry.path() << " " << commandLine;
        }
        EXPECT_FALSE(std::filesystem::exists(folder)) << log;
    }

    testsupport::XvfbServer display_;
    testsupport::TempDir logs_;
    testsupport::TestProcess launcher_;
    int starts_ = 0;
};

/// Width and height from a PNG file's header; 0 x 0 when it is not a PNG.
std::pair<int, int> pngSize(const std::string& path) {
    const std::string bytes = testsupport::readFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        bytes.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    auto number = [&](size_t at) {
        int value = 0;
        for (size_t i = at; i < at + 4; ++i) {
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        }
        return value;
    };
    return {number(16), number(20)};
}

// The user ends the demo through the client (its Exit command, here asked for over the instance socket the
// way a second start asks) or with Ctrl+C at the launcher; either way nothing may stay behind.
TEST_F(DemoLauncherEndToEndTest, SignsInAsAliceAndLeavesNothingHoweverTheDemoEnds) {
    for (const bool exitCommand : {true, false}) {
        SCOPED_TRACE(exitCommand ? "the client's Exit command" : "Ctrl+C");
        startDemo();
        ASSERT_TRUE(testsupport::waitForOutput(launcher_, "bob sees alice@localhost/", 90s))
            << launcher_.failure();
        // The resource names this build; the status follows only when there is one.
        EXPECT_TRUE(std::regex_search(said("bob sees "), std::regex("^alice@localhost/quorvalen-Linux_\\S+ available$")))
            << launcher_.log();
        // What a second client needs: the authority's certificate, and bob's events to follow.
        EXPECT_TRUE(std::filesystem::exists(said("The server's certificate authority (for a second client): ")))
            << launcher_.log();
        EXPECT_NE(testsupport::readFile(said("bob's events, line by line: ")).find("online bob@localhost/"),
                  std::string::npos)
            << launcher_.log();
        const std::string dataFolder = said("Client data folder: ");
        ASSERT_FALSE(dataFolder.empty()) << launcher_.log();
        // The client's settings and key stay in its own home, never in the user's.
        EXPECT_TRUE(std::filesystem::exists(dataFolder + "config/settings.txt"));
        EXPECT_EQ(dataFolder.rfind(said("Demo folder: "), 0), 0u) << launcher_.log();
        // The passwords are in a file of the user's alone, and nowhere in what the launcher printed.
        const std::string passwordFile = said("The passwords are in ");
        EXPECT_EQ(std::filesystem::status(passwordFile).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        std::istringstream accounts(testsupport::readFile(passwordFile));
        int accountCount = 0;
        for (std::string jid, password; accounts >> jid >> password; ++accountCount) {
            EXPECT_EQ(launcher_.log().find(password), std::string::npos) << jid;
        }
        EXPECT_EQ(accountCount, 4);
        if (exitCommand) {
            quorvalen::InstanceLock instance(dataFolder);
            EXPECT_TRUE(quorvalen::sendInstanceRequest(instance.socketPath(), "exit", 30s));
        } else {
            kill(launcher_.pid(), SIGINT);
        }
        ASSERT_TRUE(launcherEnded(60s)) << launcher_.log();
        EXPECT_NE(launcher_.log().find("Demo stopped"), std::string::npos) << launcher_.log();
        expectNothingLeft();
    }
}

TEST_F(DemoLauncherEndToEndTest, ScreenshotShowsTheSignedInWindowAndStopsTheClient) {
    // Taken into the test's own folder (a second copy of this program may run at the same time) and kept
    // among the build's screenshots once checked.
    const std::string picture = logs_.file("demo_signed_in.png");
    startDemo({"--screenshot", picture});
    ASSERT_TRUE(launcherEnded(120s)) << launcher_.log();
    const std::string log = launcher_.log();
    const size_t signedIn = log.find("bob sees alice@localhost/");
    ASSERT_NE(signedIn, std::string::npos) << log;
    EXPECT_GT(log.find("Screenshot saved: " + picture), signedIn) << log;
    EXPECT_EQ(pngSize(picture), std::make_pair(260, 450)) << "the main window alone";
    const std::string kept = testsupport::screenshotFolder().toStdString() + "/demo_signed_in.png";
    const std::string partial = kept + "." + std::to_string(getpid());
    std::filesystem::copy_file(picture, partial, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(partial, kept);
    expectNothingLeft();
}

using e2e::E2eSession;
using e2e::RunningProgram;
using e2e::WindowStep;
using quorvalen::String;

using e2e::disco::browser;
using e2e::disco::clickRow;
using e2e::disco::pageShown;
using e2e::disco::rowTexts;

void picture(QWidget* window, const QString& name) {
    window->repaint();
    E2eSession::runUntil([] { return false; }, 300ms);
    EXPECT_FALSE(testsupport::saveScreenshot(window, name).isNull()) << name.toStdString();
}

/// The client as the demo sets it up: the demo's server and component, and the client's home the launcher
/// writes, used by the program in this process.
class DemoClientEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.start()) << server_.failure();
        ASSERT_TRUE(
            home_.write(demo::DemoServer::kAlice, server_.password("alice"), server_.server().starttlsPort()))
            << home_.failure();
        for (const std::string& entry : home_.environment(server_.server().caFile())) {
            const size_t equals = entry.find('=');
            environment_.push_back(std::make_unique<testsupport::ScopedEnv>(
                entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str()));
        }
        ASSERT_EQ(quorvalen::prepareDataFolder(), 0);
        quorvalen::selectLanguage(u"en");
    }
    void TearDown() override { quorvalen::setDataFolder(String()); }

    testsupport::TempDir folder_;
    demo::DemoServer server_{folder_.path()};
    demo::DemoClientHome home_{folder_.file("home")};
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> environment_;
    // The call engine's media sockets stay on this machine.
    testsupport::ScopedEnv bind_{"QUORVALEN_CALL_BIND", "127.0.0.1"};
};

TEST_F(DemoClientEndToEndTest, EveryEntryLeadsToTheDemoServerOrSaysWhatTheDemoHasNot) {
    RunningProgram rig;
    ASSERT_TRUE(E2eSession::runUntil([&] { return rig.ready(); }, 30s)) << server_.server().log();
    quorvalen::MainForm& form = rig.form();

    // Service discovery lists the demo server, whose page offers its services.
    ASSERT_TRUE(e2e::chooseFromMainMenu(form, QStringLiteral("Service discovery")));
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Service discovery")); }));
    EXPECT_EQ(rowTexts(), QStringList{QStringLiteral("localhost")});
    picture(browser(), QStringLiteral("e2e_demo_discovery_root"));
    clickRow(QStringLiteral("localhost"));
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("localhost")); }, 30s));
    EXPECT_TRUE(rowTexts().contains(QStringLiteral("@Register"))) << rowTexts().join(u',').toStdString();
    EXPECT_TRUE(rowTexts().contains(QStringLiteral("conference.localhost")))
        << rowTexts().join(u',').toStdString();

    // Its directory answers a search by another field than the address (bob by the name he signs in
    // with), and refuses one with every field empty in words the browser shows.
    WindowStep search(QStringLiteral("dataForm"), [](QWidget* window) {
        QLineEdit* nick = e2e::editLabelled(window, QStringLiteral("nick"));
        ASSERT_NE(nick, nullptr);
        QTest::keyClicks(nick, QStringLiteral("bob"));
        picture(window, QStringLiteral("e2e_demo_search_form"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    clickRow(QStringLiteral("@Search"));
    ASSERT_TRUE(
        E2eSession::runUntil([] { return pageShown(QStringLiteral("Search results (localhost)")); }, 30s))
        << server_.server().log();
    EXPECT_TRUE(search.done);
    ASSERT_EQ(rowTexts().size(), 1) << rowTexts().join(u',').toStdString();
    EXPECT_TRUE(rowTexts()[0].startsWith(QStringLiteral("bob@localhost"))) << rowTexts()[0].toStdString();
    picture(browser(), QStringLiteral("e2e_demo_search_results"));
    browser()->findChild<QAction*>(QStringLiteral("discoBack"))->trigger();
    ASSERT_TRUE(pageShown(QStringLiteral("localhost")));
    WindowStep emptySearch(QStringLiteral("dataForm"), [](QWidget* window) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QString refusal;
    WindowStep refused(QStringLiteral("messageBox"), [&refusal](QWidget* window) {
        refusal = e2e::boxText(window);
        picture(window, QStringLiteral("e2e_demo_search_refused"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    clickRow(QStringLiteral("@Search"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return refused.done; }, 30s)) << server_.server().log();
    EXPECT_TRUE(refusal.contains(QStringLiteral("All fields were empty or too short")))
        << refusal.toStdString();
    EXPECT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("localhost")); }));

    // Credits and services: the demo's component, which leads to the server's services and says that there
    // are no credits to buy.
    ASSERT_TRUE(e2e::chooseFromMainMenu(form, QStringLiteral("Credits and services")));
    ASSERT_TRUE(E2eSession::runUntil([] { return pageShown(QStringLiteral("Credits & services")); }, 30s))
        << server_.services().log();
    EXPECT_EQ(rowTexts(), (QStringList{QStringLiteral("The demo server's services"),
                                       QStringLiteral("Credits (none in the demo)")}));
    picture(browser(), QStringLiteral("e2e_demo_credits_and_services"));
    QString note;
    QString noteTitle;
    WindowStep box(QStringLiteral("messageBox"), [&](QWidget* window) {
        note = e2e::boxText(window);
        noteTitle = window->windowTitle();
        picture(window, QStringLiteral("e2e_demo_no_credits"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    clickRow(QStringLiteral("Credits (none in the demo)"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return box.done; }, 30s)) << server_.services().log();
    EXPECT_EQ(note, QStringLiteral("The demo has no payment service: credits cannot be bought here."));
    EXPECT_EQ(noteTitle, QString::fromLatin1(demo::DemoServer::kServiceDomain));
    browser()->close();

    // The dial pad: the call is told in its chat that the demo has no telephone gateway and ends at once,
    // long before an unanswered call would.
    auto* upper = dynamic_cast<quorvalen::ButtonsPanel*>(E2eSession::findWidget("upperButtons"));
    ASSERT_NE(upper, nullptr);
    const quorvalen::Button* dialPad = nullptr;
    for (const quorvalen::Button* button : upper->getButtons()) {
        dialPad = button->commandId == 55112 ? button : dialPad;
    }
    ASSERT_NE(dialPad, nullptr);
    QTest::mouseClick(upper, Qt::LeftButton, Qt::NoModifier, dialPad->rect.toQRect().center());
    auto* pad = dynamic_cast<quorvalen::DialpadView*>(E2eSession::findWidget("DialpadView"));
    ASSERT_TRUE(pad != nullptr && E2eSession::runUntil([&] { return pad->isVisible(); }));
    QTest::keyClick(pad->numberEdit(), Qt::Key_Escape);
    QTest::keyClicks(pad->numberEdit(), QStringLiteral("+442079460000"));
    QTest::keyClick(pad->numberEdit(), Qt::Key_Return);
    const String gateway = u"+442079460000@" + String::fromUtf8(demo::DemoServer::kServiceDomain);
    quorvalen::ChatView* chat = nullptr;
    const auto pageText = [&] { return chat->page()->document()->toPlainText(); };
    const auto toldAndEnded = [&] {
        quorvalen::RosterElement* contact = form.chats().findContact(gateway);
        chat = contact != nullptr ? dynamic_cast<quorvalen::ChatView*>(form.chats().findChatView(contact))
                                  : nullptr;
        return chat != nullptr && pageText().contains(QStringLiteral("The demo has no telephone gateway")) &&
               form.calls().records().empty();
    };
    ASSERT_TRUE(E2eSession::runUntil(toldAndEnded, 20s))
        << server_.services().log() << (chat != nullptr ? pageText().toStdString() : std::string("no chat"));
    EXPECT_FALSE(pageText().contains(QStringLiteral("is offline"))) << pageText().toStdString();
    picture(chat->window(), QStringLiteral("e2e_demo_dialpad_call"));

    // Registration, after signing out, suggests the demo server, whose form then comes.
    form.connectionControl().logOff();
    ASSERT_TRUE(E2eSession::runUntil(
        [] { return RunningProgram::panel() != nullptr && RunningProgram::panel()->isVisible(); }));
    QString suggested;
    WindowStep prompt(QStringLiteral("serverPrompt"), [&](QWidget* window) {
        suggested = window->findChild<QLineEdit*>(QStringLiteral("1036"))->text();
        picture(window, QStringLiteral("e2e_demo_register_server"));
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("1")), Qt::LeftButton);
    });
    QString formTitle;
    WindowStep registration(QStringLiteral("dataForm"), [&](QWidget* window) {
        formTitle = window->windowTitle();
        picture(window, QStringLiteral("e2e_demo_register_form"));
        window->close();
    });
    auto* link = qobject_cast<QLabel*>(E2eSession::findWidget("registerLink"));
    ASSERT_NE(link, nullptr);
    link->linkActivated(QStringLiteral("#"));
    ASSERT_TRUE(E2eSession::runUntil([&] { return registration.done; }, 30s)) << server_.server().log();
    EXPECT_EQ(suggested, QStringLiteral("localhost"));
    // The demo server's own registration form came (its title is the server's).
    EXPECT_FALSE(formTitle.isEmpty());
    EXPECT_EQ(quorvalen::settings().registrationDomain, String(u"localhost"));
}

}  // namespace
