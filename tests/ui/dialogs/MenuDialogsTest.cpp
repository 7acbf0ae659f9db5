// About and the two pages of adding friends under Xvfb, run through the menu dialog boxes as
// the controller runs them, with pictures of each.
#include "ExposedPicture.h"
#include "support/StringPrinter.h"

#include "app/FriendAddresses.h"
#include "base/ProgramInfo.h"
#include "platform/QtText.h"
#include "ui/dialogs/AboutDialog.h"
#include "ui/dialogs/AddFriendsDialog.h"
#include "ui/dialogs/MenuDialogBoxes.h"
#include "ui/toolkit/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <vector>

using namespace quorvalen;
using dialogtest::control;
using dialogtest::shownWindow;
using dialogtest::whenRunning;

namespace {

ServiceEndpoints endpoints() {
    ServiceEndpoints names;
    names.serviceDomain = u"service.example";
    names.googleMailDomain = u"mail.example";
    return names;
}

class MenuDialogsTest : public dialogtest::DialogTest {
protected:
    // The parent window is handed over as a function, so it is asked for through the call and not
    // stored as a pointer. The main window belongs to the base class and therefore exists before
    // this member is built.
    MenuDialogBoxes boxes{endpoints(), [this] { return &main; }};
};

TEST_F(MenuDialogsTest, AboutShowsTheVersionOnceAtATime) {
    // The window is hidden first so that the visibility check in the callback proves something.
    main.hide();
    int second = 0;
    whenRunning([&] {
        auto* about = shownWindow<AboutDialog>(QStringLiteral("aboutBox"));
        ASSERT_NE(about, nullptr);
        EXPECT_TRUE(main.isVisible()) << "the box comes with the main window";
        EXPECT_EQ(about->text().text(), String(u"Quorvalen ") + programVersion() + u"\n" + AboutDialog::kNotice);
        // The name line, then the notice's two lines, wrapped to the area beside the mark.
        EXPECT_GE(about->text().lines().size(), 3u);
        // Adds up the heights of the wrapped lines to compare them with the area they must fit,
        // and checks each line against the width of the text's rectangle on the way.
        int height = 0;
        for (const FormatLine& line : about->text().lines()) {
            EXPECT_LE(line.width, about->text().rect().right - about->text().rect().left);
            height += line.height;
        }
        EXPECT_LE(height, control(about, 1017)->height()) << "the whole notice fits";
        // The text begins right of the program's mark.
        EXPECT_GT(about->text().rect().left, control(about, 1017)->x() + 10);
        // Asks for a second box while the first is still open. The call must return -1 instead of
        // waiting, or this callback would never reach the click that closes the first box.
        second = boxes.showAbout();
        const QImage picture = dialogtest::exposedPicture(about, QStringLiteral("about_box"));
        ASSERT_FALSE(picture.isNull());
        // Compares a pixel 20 in from the corner of the mark's area with one near the window's
        // corner. Equal colours would mean that only background was painted.
        EXPECT_NE(picture.pixel(control(about, 1017)->x() + 20, control(about, 1017)->y() + 20),
                  picture.pixel(2, 2)) << "the mark is drawn";
        QTest::mouseClick(control<QPushButton>(about, 1), Qt::LeftButton);
    });
    EXPECT_EQ(boxes.showAbout(), 1);
    EXPECT_EQ(second, -1);
    // Closing the window gives 0 where the OK button gave 1. This run also shows that the refusal
    // of a second box ends with the first one.
    whenRunning([] { shownWindow(QStringLiteral("aboutBox"))->close(); });
    EXPECT_EQ(boxes.showAbout(), 0) << "a box that closed may open again";
}

TEST_F(MenuDialogsTest, TheEntryPageTakesValidAddressesOnly) {
    struct Case {
        const char* name;
        const char16_t* text;
        bool googleTalk;
        const char16_t* shown;
        bool nextAtStart;
        const char16_t* typed;  ///< null: nothing typed
        bool enter;             ///< Enter in the edit, else a click on Next
        int result;
        std::vector<String> addresses;
    };
    const Case cases[] = {
        {"empty: the example, Next off", u"", false, u"user@service.example", false, u"bob@example.org", false, 1,
         {u"bob@example.org"}},
        {"a Google account's example", u"", true, u"user@mail.example", false, u"bob", true, 1,
         {u"bob@mail.example"}},
        {"one address from the search box", u" bob@example.org", false, u"bob@example.org", true, nullptr, true, 1,
         {u"bob@example.org"}},
        {"two stay two", u"bob@example.org,carol@example.org", false, u"bob@example.org, carol@example.org", true,
         nullptr, false, 1, {u"bob@example.org", u"carol@example.org"}},
        {"a bad one among good ones", u"bob@example.org", false, u"bob@example.org", true,
         u"bob@example.org, jo hn@example.org", true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        whenRunning([&] {
            auto* dialog = shownWindow<AddFriendsDialog>(QStringLiteral("addFriends"));
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add contact"));
            auto* edit = control<QPlainTextEdit>(dialog, 1020);
            auto* next = control<QPushButton>(dialog, 1);
            EXPECT_EQ(edit->toPlainText(), toQString(String(c.shown)));
            EXPECT_EQ(next->isEnabled(), c.nextAtStart);
            EXPECT_EQ(next->text(), QStringLiteral("Next >>"));
            if (c.typed != nullptr) {
                // Everything is selected so that the typed text replaces what the edit shows, be
                // it the example or an address from the search box.
                edit->selectAll();
                QTest::keyClicks(edit, toQString(String(c.typed)));
            }
            if (c.enter) {
                QTest::keyClick(edit, Qt::Key_Return);
            } else {
                QTest::mouseClick(next, Qt::LeftButton);
            }
            // Enter was pressed on a list with a bad address and must have done nothing: the
            // dialog is still open, Next is off and the text has gained no line break. Cancel then
            // ends the run with 0.
            if (c.result == 0) {
                EXPECT_FALSE(next->isEnabled());
                EXPECT_EQ(edit->toPlainText(), toQString(String(c.typed))) << "Enter is no line break";
                QTest::mouseClick(control<QPushButton>(dialog, 2), Qt::LeftButton);
            }
        });
        // The list starts with an entry to prove that it is replaced on success and emptied on
        // Cancel, not appended to.
        Vector<String> addresses(std::vector<String>{u"left over"});
        EXPECT_EQ(boxes.askFriendAddresses(c.text, c.googleTalk, addresses), c.result);
        EXPECT_EQ(std::vector<String>(addresses.begin(), addresses.end()), c.addresses);
    }
}

TEST_F(MenuDialogsTest, ANameFromTheSearchBoxWaitsToBeCompletedAndTabMovesOn) {
    whenRunning([] {
        auto* dialog = shownWindow<AddFriendsDialog>(QStringLiteral("addFriends"));
        ASSERT_NE(dialog, nullptr);
        auto* edit = control<QPlainTextEdit>(dialog, 1020);
        auto* next = control<QPushButton>(dialog, 1);
        // The name as typed, the caret after it: typing completes it instead of replacing it.
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("bob"));
        // With a selection, the first key typed would wipe out the name. Position 3 is the end of
        // bob, as the trailing space passed in below has been dropped.
        EXPECT_FALSE(edit->textCursor().hasSelection());
        EXPECT_EQ(edit->textCursor().position(), 3);
        // The account is not a Google one here, so a name without a domain does not count as an
        // address.
        EXPECT_FALSE(next->isEnabled());
        QTest::keyClicks(edit, QStringLiteral("@example.org"));
        EXPECT_TRUE(next->isEnabled());
        // Tab moves the focus on and leaves the address as it is, so Next stays usable.
        dialog->activateWindow();
        // Qt reports a focus widget only while one of the program's windows is active, so the
        // focus checks have to wait for activation.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_EQ(QApplication::focusWidget(), edit);
        // By default a plain text edit inserts a tab character for this key, which would end up in
        // the address.
        QTest::keyClick(edit, Qt::Key_Tab);
        EXPECT_EQ(edit->toPlainText(), QStringLiteral("bob@example.org"));
        EXPECT_NE(QApplication::focusWidget(), edit);
        EXPECT_TRUE(next->isEnabled());
        EXPECT_FALSE(
            dialogtest::exposedPicture(dialog, QStringLiteral("add_friends_name_completed")).isNull());
        // Next, or Cancel when a fault left it greyed, so the run always ends.
        QTest::mouseClick(next->isEnabled() ? next : control<QPushButton>(dialog, 2), Qt::LeftButton);
    });
    Vector<String> addresses;
    EXPECT_EQ(boxes.askFriendAddresses(u"bob ", false, addresses), 1);
    EXPECT_EQ(std::vector<String>(addresses.begin(), addresses.end()),
              std::vector<String>{u"bob@example.org"});
}

TEST_F(MenuDialogsTest, PicturesOfTheEntryPage) {
    whenRunning([] {
        auto* dialog = shownWindow<AddFriendsDialog>(QStringLiteral("addFriends"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(control<QLabel>(dialog, 1018)->text(), toQString(addFriendsHint(endpoints())));
        // The entry page keeps control 1019 hidden.
        EXPECT_FALSE(control(dialog, 1019)->isVisible());
        // The title sits on the bottom of its area.
        const QRect area = control(dialog, 1017)->geometry();
        // QRect::bottom() is the last row inside the area, one less than its lower edge. The
        // title's rectangle ends at the edge itself, hence the 1.
        EXPECT_EQ(dialog->title().rect().bottom, area.bottom() + 1);
        EXPECT_GE(dialog->title().rect().top, area.top() - 10);
        EXPECT_FALSE(dialogtest::exposedPicture(dialog, QStringLiteral("add_friends_entry")).isNull());
        dialog->close();
    });
    Vector<String> addresses;
    // Closing the entry page gives 0 and no addresses, although the edit was showing an example
    // address that the user never typed.
    EXPECT_EQ(boxes.askFriendAddresses(String(), false, addresses), 0);
    EXPECT_TRUE(addresses.empty());
}

TEST_F(MenuDialogsTest, TheConfirmationPageCountsTheInvitedAndOnlyFinishes) {
    struct Case {
        std::vector<String> addresses;
        const char* picture;
    };
    const Case cases[] = {
        {{u"bob@example.org"}, "add_friends_invited_one"},
        {{u"bob@example.org", u"carol@example.org", u"dave@example.org"}, "add_friends_invited_three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        whenRunning([&] {
            auto* dialog = shownWindow<AddFriendsDialog>(QStringLiteral("addFriends"));
            ASSERT_NE(dialog, nullptr);
            // The title is the same for one friend and for three. Only the hint below it depends
            // on the number.
            EXPECT_EQ(dialog->title().text(), String(u"Your friend have been invited!"));
            auto* hint = control<QLabel>(dialog, 1018);
            EXPECT_EQ(hint->text(), toQString(friendsInvitedText(static_cast<int>(c.addresses.size()))));
            // The hint reaches down to where the address edit would end. That edit is hidden on
            // this page, but its geometry can still be read.
            EXPECT_EQ(hint->geometry().bottom(), control(dialog, 1020)->geometry().bottom());
            EXPECT_FALSE(control(dialog, 1020)->isVisible());
            EXPECT_FALSE(control(dialog, 1)->isVisible());
            // The page is left through control 2, which is Cancel on the entry page and is
            // labelled Finish here. That is why the result is 0 and not 1.
            auto* finish = control<QPushButton>(dialog, 2);
            EXPECT_EQ(finish->text(), QStringLiteral("Finish"));
            EXPECT_FALSE(dialogtest::exposedPicture(dialog, QString::fromLatin1(c.picture)).isNull());
            QTest::mouseClick(finish, Qt::LeftButton);
        });
        EXPECT_EQ(boxes.showFriendsInvited(Vector<String>(std::vector<String>(c.addresses))), 0);
    }
}

}  // namespace
