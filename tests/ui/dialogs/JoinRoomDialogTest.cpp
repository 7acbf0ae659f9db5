// The join-room dialog on a private X server: what it offers by the recent rooms it is given, its OK rule,
// what OK, a link and Cancel return, and its pictures.
#include "support/Screenshots.h"
#include "support/StringPrinter.h"
#include "ui/toolkit/DialogTestSupport.h"

#include "ui/dialogs/JoinRoomDialog.h"
#include "ui/dialogs/RoomDialogBoxes.h"

#include "platform/QtText.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

/// Recent rooms r1 (oldest) to rn (newest), each with its own nick and password.
Vector<RoomInfo> recentRooms(int n) {
    Vector<RoomInfo> rooms;
    for (int i = 1; i <= n; ++i) {
        const String number = String::number(i);
        // Timestamps rise with the number, 1001 for r1, 1002 for r2 and so on, so the last room in
        // the list is also the newest. The numbered nick and password show which room a value came
        // from.
        rooms.push_back(RoomInfo{u"r" + number, u"conference.example.test", u"nick" + number, u"pw" + number, 1000 + i});
    }
    return rooms;
}

// The id must belong to a line edit, because the result of the lookup is used without a check. The
// text is given as UTF-8 so that it compares directly with the literals.
std::string text(QWidget* dialog, int id) { return fromQString(control<QLineEdit>(dialog, id)->text()).toUtf8(); }

class JoinRoomDialogTest : public dialogtest::DialogTest {
protected:
    // The base set-up has to run first, since the wait is for its main window. If the ASSERT fails
    // here, GoogleTest does not run the test body.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    }

    /// Runs the dialog; step runs on it once it is shown and must end it.
    int run(const RoomInfo& initial, const Vector<RoomInfo>& recent, const std::function<void(QWidget*)>& step) {
        // Set up ahead of the call below, which blocks until the dialog has ended. If step leaves
        // the dialog open, run() does not return.
        whenRunning([&] {
            QWidget* dialog = shownWindow(QStringLiteral("joinRoomDialog"));
            ASSERT_NE(dialog, nullptr);
            step(dialog);
        });
        // The address is where the offered nick alice comes from when neither the given room nor a
        // recent one supplies a nick.
        return showJoinRoomDialog(initial, recent, u"alice@example.test", &main);
    }
    /// Saves the shown dialog under its state's name.
    static void shoot(QWidget* dialog, const char* name) {
        // A failed ASSERT leaves only this helper. The step that called it carries on and can
        // still end the dialog.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();
        EXPECT_FALSE(testsupport::saveScreenshot(dialog, QString::fromUtf8(name)).isNull());
    }
    static void cancel(QWidget* dialog) { QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton); }
};

TEST_F(JoinRoomDialogTest, WhatIsOfferedFollowsTheRecentRooms) {
    struct Case {
        const char* name;
        int recent;
        const char* room;  ///< in the room edit
        const char* nick;
        const char* password;
        // The newest room fills the edits and gets no link, and at most five others are linked:
        // one room gives 0 links, eight give 5 and leave out the two oldest.
        int links;
    };
    const Case cases[] = {
        {"join_room_dialog_no_recent_rooms", 0, "", "alice", "", 0},
        {"join_room_dialog_one_recent_room", 1, "r1", "nick1", "pw1", 0},
        {"join_room_dialog_eight_recent_rooms", 8, "r8", "nick8", "pw8", 5},
    };
    int shorterHeight = 0;
    int templateHeight = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(RoomInfo{}, recentRooms(c.recent),
                      [&](QWidget* dialog) {
                          EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Create or join existing chat room."));
                          EXPECT_EQ(text(dialog, 1038), c.room);
                          EXPECT_EQ(text(dialog, 1036), c.recent > 0 ? "conference.example.test" : "");
                          EXPECT_EQ(text(dialog, 1040), c.nick);
                          EXPECT_EQ(text(dialog, 1001), c.password);
                          EXPECT_EQ(control<QLineEdit>(dialog, 1001)->echoMode(), QLineEdit::Password);
                          EXPECT_EQ(control<QLabel>(dialog, 1039)->text(), QStringLiteral("Room:"));
                          auto* recentLabel = control<QLabel>(dialog, 1015);
                          EXPECT_EQ(recentLabel->isVisible(), c.links > 0);
                          // The loop goes one past the limit of five, so a sixth link would be
                          // noticed. Ids start at 7001.
                          for (int i = 1; i <= 6; ++i) {
                              auto* link = control<QLabel>(dialog, 7000 + i);
                              // Compares two truth values: link i must exist exactly when i is
                              // within the expected number, so a missing link and a surplus one
                              // both fail.
                              ASSERT_EQ(link != nullptr, i <= c.links) << i;
                              if (link != nullptr) {
                                  // Newest first: the newest is in the edits, the next five follow.
                                  const std::string number = std::to_string(8 - i);
                                  // The 8 is the number of rooms in the only case that has links.
                                  // Link 1 shows r7 and link 5 shows r3.
                                  EXPECT_TRUE(link->text().contains(QString::fromStdString(
                                      "r" + number + "@conference.example.test (nick" + number + ")")))
                                      << link->text().toStdString();
                              }
                          }
                          auto* ok = control<QPushButton>(dialog, 1);
                          // With no recent room only the nick is filled in, and OK also needs a
                          // room and a host.
                          EXPECT_EQ(ok->isEnabled(), c.recent > 0);
                          EXPECT_LE(ok->geometry().bottom(), dialog->height());
                          if (c.links == 0) {
                              // Both cases without links write here and the later one stays, so
                              // the final comparison uses the height from the case with one recent
                              // room.
                              shorterHeight = dialog->height();
                          } else {
                              templateHeight = dialog->height();
                          }
                          shoot(dialog, c.name);
                          cancel(dialog);
                      }),
                  0);
    }
    // Without links the dialog is shorter than with five.
    EXPECT_LT(shorterHeight, templateHeight);
}

TEST_F(JoinRoomDialogTest, OkNeedsRoomHostAndNickAndReturnsThemTrimmedWithThePasswordAsTyped) {
    RoomInfo chosen;
    const int result = run(RoomInfo{}, {}, [&](QWidget* dialog) {
        auto* ok = control<QPushButton>(dialog, 1);
        // Spaces and a capital letter are typed to show what is normalised: the room comes back as
        // den, trimmed and in lower case.
        QTest::keyClicks(control<QLineEdit>(dialog, 1038), QStringLiteral("  Den  "));
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(control<QLineEdit>(dialog, 1036), QStringLiteral("   "));
        EXPECT_FALSE(ok->isEnabled()) << "a host of spaces is none";
        // setText() replaces the three spaces, where typing would have added to them.
        control<QLineEdit>(dialog, 1036)->setText(QStringLiteral(" Conference.Example.test"));
        EXPECT_TRUE(ok->isEnabled()) << "the nick from the user name";
        control<QLineEdit>(dialog, 1040)->clear();
        EXPECT_FALSE(ok->isEnabled());
        // The nick is trimmed like the room and host but keeps its capital, while the password
        // typed next keeps even its spaces.
        QTest::keyClicks(control<QLineEdit>(dialog, 1040), QStringLiteral(" Ally "));
        QTest::keyClicks(control<QLineEdit>(dialog, 1001), QStringLiteral(" s3cret "));
        EXPECT_TRUE(ok->isEnabled());
        shoot(dialog, "join_room_dialog_filled_in");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(result, 1);
    // The chosen room is fetched separately, after the dialog has returned 1.
    chosen = joinRoomDialogResult();
    EXPECT_EQ(chosen.room, String(u"den"));
    EXPECT_EQ(chosen.host, String(u"conference.example.test"));
    EXPECT_EQ(chosen.nick, String(u"Ally"));
    EXPECT_EQ(chosen.password, String(u" s3cret "));
    // The main window must accept input again once the dialog is gone.
    EXPECT_TRUE(main.isEnabled());
}

TEST_F(JoinRoomDialogTest, ALinkReturnsItsRoomWithItsNickAndPassword) {
    ASSERT_EQ(run(RoomInfo{}, recentRooms(3),
                  [&](QWidget* dialog) {
                      // Of three rooms r3 is in the edits, link 7001 stands for r2 and 7002 for
                      // r1, the oldest.
                      auto* link = control<QLabel>(dialog, 7002);
                      ASSERT_NE(link, nullptr);
                      // Typing into the edits does not change what a link returns.
                      control<QLineEdit>(dialog, 1040)->setText(QStringLiteral("typed"));
                      // The signal is emitted directly, so the test needs no click position inside
                      // the label. The text passed is the number of the link, and activating it
                      // ends the dialog with 1, as OK does.
                      emit link->linkActivated(QStringLiteral("2"));
                  }),
              1);
    const RoomInfo chosen = joinRoomDialogResult();
    EXPECT_EQ(chosen.getJid(), String(u"r1@conference.example.test"));
    EXPECT_EQ(chosen.nick, String(u"nick1"));
    EXPECT_EQ(chosen.password, String(u"pw1"));
    EXPECT_EQ(chosen.timestamp, 1001);
}

TEST_F(JoinRoomDialogTest, ARoomGivenByTheCallerIsOfferedAloneAndCancelKeepsIt) {
    RoomInfo discovered{u"lobby", u"conference.example.test", u"", u"", 0};
    // This test goes through RoomDialogBoxes instead of run(), because the room is passed to
    // joinRoom() as a variable and the test must see that cancelling leaves it unchanged.
    RoomDialogBoxes boxes([this] { return &main; });
    whenRunning([&] {
        QWidget* dialog = shownWindow(QStringLiteral("joinRoomDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(text(dialog, 1038), "lobby");
        // A given room is shown as it is, with its empty nick, and the user name does not step in.
        // That is why OK is off although room and host are filled.
        EXPECT_EQ(text(dialog, 1040), "");
        EXPECT_FALSE(control<QPushButton>(dialog, 1)->isEnabled());
        // Four recent rooms are passed in, yet none is offered as a link when the caller names a
        // room.
        EXPECT_EQ(control<QLabel>(dialog, 7001), nullptr);
        QTest::keyClick(control<QLineEdit>(dialog, 1038), Qt::Key_Escape);
    });
    EXPECT_EQ(boxes.joinRoom(discovered, recentRooms(4), u"alice@example.test"), 0);
    EXPECT_EQ(discovered.room, String(u"lobby"));
    EXPECT_TRUE(discovered.nick.isEmpty());
}

TEST_F(JoinRoomDialogTest, AServiceGivenByTheCallerKeepsItsHostAndAsksOnlyForTheRoom) {
    // A host without a room name stands for a service. Unlike the named room above, it does get
    // the nick from the user name.
    const RoomInfo service{u"", u"conference.example.test", u"", u"", 0};
    ASSERT_EQ(run(service, recentRooms(4),
                  [&](QWidget* dialog) {
                      EXPECT_EQ(text(dialog, 1038), "");
                      EXPECT_EQ(text(dialog, 1036), "conference.example.test");
                      EXPECT_EQ(text(dialog, 1040), "alice");
                      EXPECT_EQ(control<QLabel>(dialog, 7001), nullptr) << "no recent room replaces the host";
                      auto* ok = control<QPushButton>(dialog, 1);
                      EXPECT_FALSE(ok->isEnabled());
                      shoot(dialog, "join_room_dialog_service_given");
                      // The room name was the only thing missing, so typing it turns OK on. The
                      // capital D is lowered in the result.
                      QTest::keyClicks(control<QLineEdit>(dialog, 1038), QStringLiteral("Den"));
                      EXPECT_TRUE(ok->isEnabled());
                      QTest::mouseClick(ok, Qt::LeftButton);
                  }),
              1);
    const RoomInfo chosen = joinRoomDialogResult();
    EXPECT_EQ(chosen.getJid(), String(u"den@conference.example.test"));
    EXPECT_EQ(chosen.nick, String(u"alice"));
}

}  // namespace
