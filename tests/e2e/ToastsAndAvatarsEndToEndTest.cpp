// Avatars, toasts and commands end to end: the program's own controller and windows, the real engine,
// Prosody, bob's client and a slixmpp session of alice that publishes her vCard beforehand.
#include "e2e/E2eSession.h"
#include "e2e/MenuChoice.h"
#include "e2e/RunningProgram.h"
#include "support/EventLoopSupport.h"
#include "support/Screenshots.h"

#include "app/ButtonRows.h"
#include "app/ChatWindows.h"
#include "app/MainForm.h"
#include "app/PresenceShow.h"
#include "base/DataFolders.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/ConfigFile.h"
#include "data/ImageTable.h"
#include "data/Settings.h"
#include "data/LanguageTable.h"
#include "platform/Image.h"
#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/Notification.h"
#include "ui/views/ProgramMainForm.h"
#include "xmpp/FastXmpp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;

using e2e::RunningProgram;

namespace {

bool fileExists(const String& path) {
    struct stat info {};
    return ::stat(path.toUtf8().c_str(), &info) == 0;
}

using Rows = std::vector<std::string>;

/// The shown rows as "name|status text", in order.
Rows rowsOf(const ContactList& list) {
    Rows rows;
    for (DrawableItem* item : list.shownItems()) {
        const auto* row = static_cast<ContactItem*>(item);
        rows.push_back(row->name().toUtf8() + "|" + row->statusText().toUtf8());
    }
    return rows;
}

std::string onlineText() { return presenceShowText(1, false, getLangString).toUtf8(); }

class ToastsAndAvatarsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session_.start(beforeBob())) << session_.failure(); }
    // Exit ends the program's loops, which would make every later loop (a menu's) return at once.
    void TearDown() override { testsupport::clearQuit(); }
    /// Prepares the server before bob signs in; nothing by default.
    virtual std::function<bool(testservers::ProsodyServer&)> beforeBob() { return {}; }

    /// The program's contact list; null (and a failure) when it is not there.
    static ContactList* contactList() {
        auto* list = dynamic_cast<ContactList*>(e2e::E2eSession::findWidget("contactList"));
        EXPECT_NE(list, nullptr);
        return list;
    }
    /// Waits until the shown rows are these.
    static bool waitForRows(const ContactList& list, const Rows& rows) {
        return e2e::E2eSession::runUntil([&] { return rowsOf(list) == rows; });
    }
    /// Opens the View button's menu as a click on it does and clicks the entry of that text (with an empty
    /// entry, closes it unchosen); the open menu is saved as `<picture>.png`. A menu left open is closed
    /// after 10 s.
    static void chooseFromViewMenu(MainForm& form, const QWidget& window, const QString& entry,
                                   const QString& picture) {
        // The place of the View button at the window's bottom left: the menu opens below it.
        const QRect frame = window.frameGeometry();
        const auto open = [&] {
            form.onMainButton(kCommandView, Rect{frame.left() + 80, frame.bottom() - 30, frame.left() + 135,
                                                 frame.bottom() - 8});
        };
        EXPECT_TRUE(e2e::chooseFromMenu(open, entry, picture)) << "no entry " << entry.toStdString();
    }
    /// The list options a test starts from, stored before the program reads them.
    static void saveListOptions(bool showOffline, bool sortStatus, bool showAvatars) {
        settings().showOffline = showOffline;
        settings().sortStatus = sortStatus;
        settings().showAvatars = showAvatars;
        saveSettings();
    }
    /// Saves a window once the events waiting for it have run.
    static void picture(QWidget* window, const QString& name) {
        e2e::E2eSession::runUntil([] { return false; }, 300ms);
        EXPECT_FALSE(testsupport::saveScreenshot(window, name).isNull()) << name.toStdString();
    }

    /// A square PNG of one colour in the test's folder; its path.
    std::string writePhoto(const char* name, QRgb colour, int side = 128) {
        return writePhoto(name, colour, side, side);
    }
    /// A width x height PNG of one colour in the test's folder; its path.
    std::string writePhoto(const char* name, QRgb colour, int width, int height) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(colour);
        const std::string path = photos_.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }

    /// A PNG of 16384 x 16384 one-bit pixels (some 32 KB), more pixels than a photo may have; its path.
    std::string writeHugePhoto(const char* name) {
        QImage image(16384, 16384, QImage::Format_Mono);
        image.fill(0);
        const std::string path = photos_.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), "PNG"));
        return path;
    }
    /// How many of the lines begin so.
    static std::size_t countOf(const std::vector<std::string>& lines, const std::string& start) {
        std::size_t count = 0;
        for (const std::string& line : lines) {
            count += line.rfind(start, 0) == 0 ? 1 : 0;
        }
        return count;
    }
    /// The hash the peer printed after its latest publishing.
    static std::string lastHash(const testservers::SlixmppPeer& peer) {
        std::string hash;
        for (const std::string& line : peer.lines()) {
            if (line.rfind("vcard_published ", 0) == 0) {
                hash = line.substr(16);
            }
        }
        return hash;
    }
    /// The hash the peer printed after publishing ("vcard_published <hash>").
    static std::string publishedHash(const testservers::SlixmppPeer& peer) {
        for (const std::string& line : peer.lines()) {
            if (line.rfind("vcard_published ", 0) == 0) {
                return line.substr(16);
            }
        }
        return {};
    }

    e2e::E2eSession session_;
    testsupport::TempDir photos_;
};

/// alice has bob ("Bob") and carol ("Amy", who never signs in) as friends; bob has alice. The service's
/// own domain is not the test server's here: accounts of the service's domain carry no vCard, and these
/// friends' photos are what is tested.
class FriendsEndToEndTest : public ToastsAndAvatarsEndToEndTest {
protected:
    std::function<bool(testservers::ProsodyServer&)> beforeBob() override {
        return [](testservers::ProsodyServer& server) {
            using Entry = testservers::ProsodyServer::RosterEntry;
            return writeConfigFile(u"endpoints.txt",
                                   String(u"serviceDomain=service.localhost\r\nstunHost=127.0.0.1\r\n"
                                          u"turnHost=127.0.0.1\r\nlogHost=127.0.0.1\r\n"
                                          u"googleTalkHost=127.0.0.1\r\n") +
                                       String::fromUtf8(e2e::E2eSession::unusedServicePorts())) == 0 &&
                   server.addUser("carol", "carol-secret") &&
                   server.writeRoster("alice", {Entry{"bob@localhost", "Bob"}, Entry{"carol@localhost", "Amy"}}) &&
                   server.writeRoster("bob", {Entry{"alice@localhost", "Alice"}});
        };
    }
};

TEST_F(ToastsAndAvatarsEndToEndTest, OwnVCardNamesThePanelIsSavedAndItsHashAdvertised) {
    std::string hash;
    {
        // Alice's vCard, published before by another session of hers.
        testservers::SlixmppPeer aliceElsewhere;
        ASSERT_TRUE(
            aliceElsewhere.start(session_.server(), "alice@localhost/setup", e2e::E2eSession::kAlicePassword))
            << aliceElsewhere.failure();
        ASSERT_TRUE(aliceElsewhere.command("vcard " + writePhoto("alice.png", qRgb(30, 140, 60)) + " Alice Liddell"));
        ASSERT_TRUE(aliceElsewhere.waitFor("vcard_published ", 15s)) << aliceElsewhere.output();
        hash = publishedHash(aliceElsewhere);
        aliceElsewhere.command("quit");
    }
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready() && !rig.form().ownFullName().isEmpty(); }))
        << session_.server().log();
    EXPECT_EQ(rig.form().ownFullName(), String(u"Alice Liddell"));
    EXPECT_EQ(rig.form().statusPanelState().name, String(u"Alice Liddell"));
    EXPECT_EQ(rig.engine().getPhotoHash().toUtf8(), hash);
    const std::string saved = testsupport::readFile((configFolder() + u"vcard.txt").toUtf8());
    EXPECT_EQ(saved.rfind("<vCard", 0), 0u) << saved;
    EXPECT_NE(saved.find("<FN>Alice Liddell</FN>"), std::string::npos) << saved;
    EXPECT_NE(saved.find("<BINVAL>"), std::string::npos);
    EXPECT_TRUE(fileExists(getAvatarPath(String::fromUtf8(hash), kAvatarMedium)));

    // Bob sees the hash in alice's presence once they are subscribed.
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(session_.bob().waitFor("photo alice@localhost/", 15s)) << session_.bob().output();
    // A presence without the hash may reach bob first; the one with it follows.
    const auto advertised = [&] {
        for (const std::string& line : session_.bob().lines()) {
            if (line.rfind("photo alice@localhost/", 0) == 0 && line.find(hash) != std::string::npos) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(e2e::E2eSession::runUntil(advertised, 15s)) << session_.bob().output();
    e2e::E2eSession::runUntil([] { return false; }, 300ms);
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_own_vcard_in_status_panel"));
}

TEST_F(ToastsAndAvatarsEndToEndTest, PeersPhotoReachesTheAvatarStore) {
    ASSERT_TRUE(session_.bob().command("vcard " + writePhoto("bob.png", qRgb(200, 80, 20)) + " Bob Stone"));
    ASSERT_TRUE(session_.bob().waitFor("vcard_published ", 15s)) << session_.bob().output();
    const String hash = String::fromUtf8(publishedHash(session_.bob()));
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    // The store lives as long as the process: an earlier run of this test left bob's hash in it.
    removeAvatarHash(u"bob@localhost");
    rig.engine().requestVCard(u"bob@localhost");
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return getAvatarHash(u"bob@localhost") == hash; }));
    for (int kind : {kAvatarSmall, kAvatarMedium, kAvatarLarge, kAvatarOrigin}) {
        EXPECT_TRUE(fileExists(getAvatarPath(hash, kind))) << kind;
    }
    EXPECT_NE(getAvatarImage(hash), nullptr);

    // A toast about bob shows his photo.
    RosterElementContainer bob(new RosterElement);
    bob->jid = u"bob@localhost";
    bob->name = u"Bob Stone";
    bob->photoHash = hash;
    rig.form().toasts()->addChat(bob, u"New picture!");
    auto* toast = dynamic_cast<Notification*>(e2e::E2eSession::findWidget("NotificationChat"));
    ASSERT_NE(toast, nullptr);
    ASSERT_NE(toast->picture(), nullptr);
    EXPECT_EQ(toast->picture()->width(), 64);
    EXPECT_EQ(toast->picture()->bitmap().pixelColor(32, 32), QColor(200, 80, 20));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return toast->isVisible() && toast->windowHandle()->isExposed(); }));
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_toast_with_peer_photo"));
}

// Bob's photo is 4096 x 4096 pixels (a PNG of some 50 KB): it is decoded once, off the connection's thread,
// and his row shows it scaled to its 40-pixel square.
TEST_F(FriendsEndToEndTest, PhotoBobAdvertisesShowsInHisRowAndHisNextChatLine) {
    const QColor blue(40, 90, 210);
    ASSERT_TRUE(session_.bob().command("vcard " + writePhoto("bob.png", blue.rgb(), 4096) + " Bob Stone"));
    ASSERT_TRUE(session_.bob().waitFor("vcard_published ", 15s)) << session_.bob().output();
    const std::string hash = publishedHash(session_.bob());
    // The store lives as long as the process: forget what an earlier test left for bob.
    removeAvatarHash(u"bob@localhost");
    saveListOptions(false, true, true);
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    ContactList* list = contactList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitForRows(*list, {"Bob|" + onlineText()})) << ::testing::PrintToString(rowsOf(*list));
    RosterElement* bob = rig.form().contacts().at(u"bob@localhost").get();

    // Only bob's presence carries the hash: the program asks for his vCard itself.
    ASSERT_TRUE(session_.bob().command("photo " + hash));
    const auto rowShowsPhoto = [&] {
        const ContactItem* row = list->itemOf(bob);
        return row != nullptr && row->avatar() != nullptr &&
               row->avatar()->bitmap().pixelColor(20, 20) == blue;
    };
    ASSERT_TRUE(e2e::E2eSession::runUntil(rowShowsPhoto))
        << bob->photoHash.toUtf8() << " stored " << getAvatarHash(u"bob@localhost").toUtf8() << " row "
        << (list->itemOf(bob) && list->itemOf(bob)->avatar() ? "with picture" : "without picture");
    EXPECT_EQ(bob->photoHash.toUtf8(), hash);
    EXPECT_EQ(getAvatarHash(u"bob@localhost").toUtf8(), hash);
    EXPECT_EQ(list->itemOf(bob)->avatar()->width(), 40);
    EXPECT_EQ(list->itemOf(bob)->avatar()->height(), 40);
    picture(list->window(), QStringLiteral("e2e_peer_photo_in_row"));

    ASSERT_TRUE(session_.bob().command("message alice@localhost new picture, what do you think?"));
    auto* chat = static_cast<ChatView*>(rig.form().chats().findChatView(bob));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
        chat = static_cast<ChatView*>(rig.form().chats().findChatView(bob));
        return chat != nullptr && chat->page()->document()->toPlainText().contains("what do you think?");
    }));
    const QString html = chat->page()->document()->toHtml();
    EXPECT_TRUE(html.contains(QString::fromStdString(hash))) << html.toStdString();
    picture(chat->window(), QStringLiteral("e2e_peer_photo_in_chat_line"));
}

// bob publishes a photo, then one of 16384 x 16384 pixels, which is refused, then two more: the refusal
// stops only that picture, and each later photo is stored and shown in his row.
TEST_F(FriendsEndToEndTest, AfterARefusedPhotoBobsLaterPhotosAreStoredAndShown) {
    removeAvatarHash(u"bob@localhost");
    saveListOptions(false, true, true);
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    ContactList* list = contactList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitForRows(*list, {"Bob|" + onlineText()})) << ::testing::PrintToString(rowsOf(*list));
    RosterElement* bob = rig.form().contacts().at(u"bob@localhost").get();

    const auto publish = [&](const std::string& path) {
        const std::size_t published = countOf(session_.bob().lines(), "vcard_published ");
        EXPECT_TRUE(session_.bob().command("vcard " + path + " Bob Stone"));
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] {
            return countOf(session_.bob().lines(), "vcard_published ") > published;
        })) << session_.bob().output();
        const std::string hash = lastHash(session_.bob());
        EXPECT_TRUE(session_.bob().command("photo " + hash));
        return hash;
    };
    const auto rowShows = [&](const QColor& colour) {
        const ContactItem* row = list->itemOf(bob);
        return row != nullptr && row->avatar() != nullptr &&
               row->avatar()->bitmap().pixelColor(20, 18) == colour;
    };
    struct Step {
        const char* name;
        QColor colour;
        int width;
        int height;
    };
    const QColor first(200, 80, 20);
    const std::string firstHash = publish(writePhoto("first.png", first.rgb(), 96));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rowShows(first); }));

    // Refused whole: nothing of it is stored, and its advertisement counts as answered.
    const std::string hugeHash = publish(writeHugePhoto("huge.png"));
    ASSERT_TRUE(e2e::E2eSession::runUntil(
        [&] { return isVCardPhotoFetched(u"bob@localhost", String::fromUtf8(hugeHash)); }));
    EXPECT_FALSE(fileExists(getAvatarPath(String::fromUtf8(hugeHash), kAvatarOrigin)));
    EXPECT_EQ(getAvatarHash(u"bob@localhost").toUtf8(), firstHash);

    const Step laterPhotos[] = {{"later.png", QColor(30, 140, 60), 98, 96},
                                {"large.png", QColor(40, 90, 210), 4096, 4095}};
    for (const Step& later : laterPhotos) {
        SCOPED_TRACE(later.name);
        const std::string hash =
            publish(writePhoto(later.name, later.colour.rgb(), later.width, later.height));
        EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return rowShows(later.colour); }))
            << bob->photoHash.toUtf8() << " stored " << getAvatarHash(u"bob@localhost").toUtf8();
        EXPECT_EQ(getAvatarHash(u"bob@localhost").toUtf8(), hash);
        EXPECT_TRUE(fileExists(getAvatarPath(String::fromUtf8(hash), kAvatarSmall)));
    }
    picture(list->window(), QStringLiteral("e2e_peer_photo_after_a_refused_one"));
}

TEST_F(ToastsAndAvatarsEndToEndTest, ToastAtTheWorkAreaCornerOpensTheChatWhenClicked) {
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    RosterElementContainer bob(new RosterElement);
    bob->jid = u"bob@localhost";
    bob->name = u"Bob Stone";
    std::vector<std::string> opened;
    rig.form().commandHooks().showChatView = [&](RosterElement* contact, bool activate) {
        opened.push_back(contact->jid.toUtf8() + (activate ? " activated" : ""));
    };
    ASSERT_NE(rig.form().toasts(), nullptr);
    rig.form().toasts()->addChat(bob, u"Are you there? The build is green again.");
    QWidget* toast = e2e::E2eSession::findWidget("NotificationChat");
    ASSERT_NE(toast, nullptr);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return toast->isVisible() && toast->windowHandle()->isExposed(); }));
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(toast->geometry().bottomRight(), work.bottomRight());
    e2e::E2eSession::screenshotScreen(QStringLiteral("e2e_toast_at_work_area_corner"));

    QTest::mouseClick(toast, Qt::LeftButton, {}, QPoint(150, 50));
    EXPECT_EQ(opened, std::vector<std::string>{"bob@localhost activated"});
    EXPECT_FALSE(toast->isVisible());
    EXPECT_EQ(rig.form().toasts()->shownCount(), 0);
}

TEST_F(ToastsAndAvatarsEndToEndTest, InvitationAnsweredYesIsSeenByThePeerAndBringsHimOnline) {
    saveListOptions(false, true, true);
    session_.saveAliceAccount();
    RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    ContactList* list = contactList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(session_.bob().command("subscribe alice@localhost"));
    ASSERT_TRUE(waitForRows(*list, {"bob@localhost|Invitation"})) << ::testing::PrintToString(rowsOf(*list));
    RosterElement* bob = rig.form().contacts().at(u"bob@localhost").get();
    ASSERT_TRUE(bob->invitation);

    // The row's "yes", as the list reports it.
    rig.form().onContactCommand(bob, 55008);
    EXPECT_FALSE(bob->invitation);
    EXPECT_TRUE(session_.bob().waitFor("subscribed alice@localhost", 15s)) << session_.bob().output();
    // The answer asks bob back; his client agrees and his presence turns the row into an online friend.
    EXPECT_TRUE(waitForRows(*list, {"bob@localhost|" + onlineText()})) << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(bob->show, 1);
    ASSERT_NE(list->itemOf(bob), nullptr);
    EXPECT_EQ(list->itemOf(bob)->statusIcon(), getImage(presenceShowIcon(1)));
    picture(list->window(), QStringLiteral("e2e_invitation_answered_yes"));
}

TEST_F(FriendsEndToEndTest, ViewOptionsChangeTheListSurviveARestartAndExitLogsOff) {
    saveListOptions(false, true, true);
    session_.saveAliceAccount();
    const std::string bobOnline = "Bob|" + onlineText();
    const std::string amyOffline = "Amy|" + presenceShowText(0, false, getLangString).toUtf8();
    const auto bobsPicture = [](const ContactList& list, const RunningProgram& rig) {
        const ContactItem* row = list.itemOf(rig.form().contacts().at(u"bob@localhost").get());
        return row != nullptr ? row->avatar() : nullptr;
    };
    {
        RunningProgram rig;
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
        ContactList* list = contactList();
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(waitForRows(*list, {bobOnline})) << ::testing::PrintToString(rowsOf(*list));
        EXPECT_NE(bobsPicture(*list, rig), nullptr);

        // View menu, one option at a time: offline friends below the online ones, then plain name order,
        // then rows without pictures.
        chooseFromViewMenu(rig.form(), *list->window(), QStringLiteral("Show offline"),
                           QStringLiteral("e2e_view_menu"));
        EXPECT_TRUE(waitForRows(*list, {bobOnline, amyOffline})) << ::testing::PrintToString(rowsOf(*list));
        picture(list->window(), QStringLiteral("e2e_view_show_offline"));
        chooseFromViewMenu(rig.form(), *list->window(), QStringLiteral("Sort by name"),
                           QStringLiteral("e2e_view_menu_showing_offline"));
        EXPECT_TRUE(waitForRows(*list, {amyOffline, bobOnline})) << ::testing::PrintToString(rowsOf(*list));
        picture(list->window(), QStringLiteral("e2e_view_sort_by_name"));
        chooseFromViewMenu(rig.form(), *list->window(), QStringLiteral("Show pictures"),
                           QStringLiteral("e2e_view_menu_by_name"));
        EXPECT_FALSE(list->showPictures());
        EXPECT_EQ(bobsPicture(*list, rig), nullptr);
        picture(list->window(), QStringLiteral("e2e_view_no_pictures"));
    }
    // What is on disk, not what is in memory, comes back at the next start.
    settings().showOffline = false;
    settings().sortStatus = true;
    settings().showAvatars = true;
    RunningProgram rig;
    EXPECT_TRUE(settings().showOffline);
    EXPECT_FALSE(settings().sortStatus);
    EXPECT_FALSE(settings().showAvatars);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    ContactList* list = contactList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(waitForRows(*list, {amyOffline, bobOnline})) << ::testing::PrintToString(rowsOf(*list));
    EXPECT_EQ(bobsPicture(*list, rig), nullptr);
    // The window looks as it did before the restart (that picture is e2e_view_no_pictures); the View menu
    // shows the options it came back with.
    chooseFromViewMenu(rig.form(), *list->window(), QString(), QStringLiteral("e2e_view_after_restart"));
    // Bob counts alice's presences: the first run's going and the second run's coming must both be in
    // before Exit, so only Exit can add the next unavailable one.
    const auto presences = [&](bool gone) {
        int count = 0;
        for (const std::string& line : session_.bob().lines()) {
            count += line.rfind("presence alice@localhost/", 0) == 0 &&
                     (line.find(" unavailable ") != std::string::npos) == gone;
        }
        return count;
    };
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return presences(true) >= 1 && presences(false) >= 2; }, 15s))
        << session_.bob().output();
    const int before = presences(true);
    rig.form().runCommand(MainForm::kCommandExit);
    EXPECT_EQ(rig.form().connection(), nullptr);
    EXPECT_FALSE(rig.form().view()->isWindowShown());
    EXPECT_TRUE(e2e::E2eSession::runUntil([&] { return presences(true) > before; }, 15s)) << session_.bob().output();
}

}  // namespace
