// Contact rows: texts and icons from the contact, the normal and invitation layouts and the buttons' hit
// rules.
#include "support/StringPrinter.h"

#include "app/RosterElement.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/FontRef.h"
#include "ui/views/ContactItem.h"

#include <gtest/gtest.h>

namespace quorvalen {
namespace {

RosterElementContainer makeContact(const char* name, int show, bool voice = false) {
    RosterElementContainer c(new RosterElement());
    c->jid = String::fromUtf8(name) + String(u"@example.test");
    c->name = String::fromUtf8(name);
    c->show = show;
    c->voice = voice;
    return c;
}

class ContactItemTest : public ::testing::Test {
protected:
    void SetUp() override { selectLanguage(u"en"); }
    int tm() const { return FontRef::get(9).height(); }
};

TEST_F(ContactItemTest, TextsAndIconsFollowTheContact) {
    RosterElementContainer bob = makeContact("bob", 3);
    ContactItem row(bob.get(), false);
    EXPECT_EQ(row.statusText(), String(u"Away"));
    EXPECT_EQ(row.statusIcon(), getImage(5004));
    bob->show = 5;
    EXPECT_EQ(ContactItem(bob.get(), false, true).statusText(), String(u"Idle"));  // a Google account's words
    bob->show = 3;

    bob->statusText = u"two\nlines";
    bob->chatOpen = true;
    row.setTexts();
    EXPECT_EQ(row.statusText(), String(u"two lines"));
    EXPECT_EQ(row.statusIcon(), getImage(5029));
    bob->unread = true;
    row.setTexts();
    EXPECT_EQ(row.statusIcon(), getImage(5030));

    // A room occupant always shows its presence, and its role beside the status line.
    bob->network = 11;
    bob->role = 3;
    row.setTexts();
    EXPECT_EQ(row.statusIcon(), getImage(5004));
    EXPECT_EQ(row.roleIcon(), getImage(5171));

    bob->network = -1;
    bob->invitation = true;
    bob->voice = true;
    row.setTexts();
    EXPECT_EQ(row.statusText(), String(u"Invitation"));
    EXPECT_EQ(row.statusIcon(), getImage(5006));
    EXPECT_EQ(row.callCommand(), 0);  // no call button on an invitation
    EXPECT_EQ(row.inviteText().text(),
              String(u"bob@example.test wants to add you as a friend. Accept invitation?"));
}

TEST_F(ContactItemTest, ANormalRowCentresItsTwoLinesAndCutsTheNameAtWhatStandsRightOfIt) {
    const int width = 250;
    const int blockTop = (43 - (2 * tm() + 3)) / 2;
    const Image* call = getImage(5014);
    ASSERT_NE(call, nullptr);

    RosterElementContainer shortName = makeContact("bo", 1, true);
    ContactItem row(shortName.get(), false);
    row.layout(width);
    EXPECT_EQ(row.height(), 43);
    EXPECT_EQ(row.nameRect().top, blockTop);
    EXPECT_EQ(row.statusRect().top, blockTop + tm() + 3);
    EXPECT_EQ(row.statusIconRect().left, 6);
    EXPECT_EQ(row.nameRect().left, row.statusIconRect().right + 6);
    EXPECT_EQ(row.nameRect().width(), FontRef::get(9).width(u"bo"));  // only as wide as the text
    // Without pictures the call button sits 2 pixels from the right edge.
    EXPECT_EQ(row.callRect().right, width - 2);
    // New texts are laid out anew, also for the same width.
    shortName->name = u"bob the builder";
    row.setTexts();
    row.layout(width);
    EXPECT_EQ(row.nameRect().width(), FontRef::get(9).width(u"bob the builder"));

    struct Case {
        bool voice;
        bool pictures;
        int limit;  // what the name stops at, 6 pixels before it
    };
    const int callLeftWithPictures = width - call->width() - 48;
    const Case cases[] = {
        {true, false, width - call->width() - 2},
        {true, true, callLeftWithPictures},
        {false, false, width},
    };
    RosterElementContainer longName = makeContact("a-very-long-name-that-never-fits-into-one-row-of-the-list", 1);
    for (const Case& c : cases) {
        longName->voice = c.voice;
        ContactItem item(longName.get(), c.pictures);
        item.layout(width);
        EXPECT_EQ(item.nameRect().right, c.limit - 6) << c.voice << c.pictures;
        EXPECT_EQ(item.nameSpace(), c.limit - 6 - item.nameRect().left);
    }

    // A call button that ends above the status line lets the status run under it to its right edge.
    longName->voice = true;
    longName->statusText = u"a status text long enough to reach under the call button and beyond it";
    ContactItem withStatus(longName.get(), false);
    withStatus.layout(width);
    ASSERT_LE(withStatus.callRect().bottom, withStatus.statusRect().top);
    EXPECT_EQ(withStatus.statusRect().right, withStatus.callRect().right);
}

TEST_F(ContactItemTest, AnInvitationRowIsAsHighAsItsQuestionAndButtons) {
    RosterElementContainer zoe = makeContact("zoe", 1);
    zoe->invitation = true;
    ContactItem row(zoe.get(), true);
    row.layout(240);
    const Rect text = row.inviteText().rect();
    EXPECT_EQ(text.left, row.statusIconRect().right + 6);
    EXPECT_EQ(text.top, 3);
    EXPECT_EQ(text.right, 240 - 6);
    EXPECT_GT(row.inviteText().lines().count(), 1);  // the question wraps
    EXPECT_EQ(row.acceptButton().rect.left, text.left);
    EXPECT_EQ(row.acceptButton().rect.top, text.bottom + 3);
    EXPECT_EQ(row.refuseButton().rect.left, row.acceptButton().rect.right + 7);
    EXPECT_EQ(row.height(), row.acceptButton().rect.bottom + 3);
    EXPECT_EQ(row.acceptButton().text, String(u"yes"));
    EXPECT_EQ(row.refuseButton().text, String(u"no"));
}

TEST_F(ContactItemTest, AButtonCountsOnlyWhenPressAndReleaseAreBothOnIt) {
    RosterElementContainer bob = makeContact("bob", 1, true);
    ContactItem row(bob.get(), false);
    row.layout(250);
    const Rect call = row.callRect();
    const int cx = (call.left + call.right) / 2;
    const int cy = (call.top + call.bottom) / 2;
    EXPECT_EQ(row.hitTest(cx, cy, cx, cy), 55002);
    EXPECT_EQ(row.hitTest(cx, cy, 10, 10), 0);  // pressed outside, released on it
    EXPECT_EQ(row.hitTest(10, 10, cx, cy), 0);  // pressed on it, released outside
    EXPECT_EQ(row.hitTest(10, 10, 10, 10), 0);

    // Hover states: over it 1, pressed on it and over it 2, away 0; each change asks for a repaint.
    EXPECT_TRUE(row.onMouseMove(cx, cy, -1, -1));
    EXPECT_EQ(row.callState(), 1);
    EXPECT_FALSE(row.onMouseMove(cx, cy, -1, -1));
    EXPECT_TRUE(row.onMouseMove(cx, cy, cx, cy));
    EXPECT_EQ(row.callState(), 2);
    EXPECT_TRUE(row.onMouseMove(10, 10, cx, cy));
    EXPECT_EQ(row.callState(), 0);

    bob->invitation = true;
    row.setTexts();
    const Rect yes = row.acceptButton().rect;
    const Rect no = row.refuseButton().rect;
    EXPECT_EQ(row.hitTest(yes.left + 2, yes.top + 2, yes.left + 2, yes.top + 2), 55008);
    EXPECT_EQ(row.hitTest(no.left + 2, no.top + 2, no.left + 2, no.top + 2), 55009);
    EXPECT_EQ(row.hitTest(no.left + 2, no.top + 2, yes.left + 2, yes.top + 2), 0);
}

}  // namespace
}  // namespace quorvalen
