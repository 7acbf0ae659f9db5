// The contact list: its order, rows held while one is selected, the one-page cut, the search filter, row
// commands, and pictures of a filled list.
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/StringPrinter.h"
#include "ui/views/ContactCommandRecorder.h"

#include "app/ContactListListener.h"
#include "app/RosterElement.h"
#include "data/LanguageTable.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using CommandRecorder = ContactCommandRecorder;

class ContactListTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        selectLanguage(u"en");
        list = std::make_unique<ContactList>(nullptr, &recorder);
        list->setOptions(false, true, false, false);
        list->resize(260, 10 * 43 + 2 * list->frameWidth());
        list->show();
        ASSERT_TRUE(testsupport::waitFor([&] { return list->isVisible() && list->viewport()->height() >= 430; }));
    }
    void TearDown() override {
        if (!pictured) {
            picture();
        }
        list.reset();
    }
    /// The list's picture, named after the test; a test whose state shows best before its end takes it
    /// then, and the end takes none.
    void picture() {
        const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_FALSE(testsupport::saveScreenshot(list.get(), QStringLiteral("contact_list_") + test).isNull());
        pictured = true;
    }

    RosterElement* add(const char* name, int show, bool refill = true) {
        RosterElementContainer c(new RosterElement());
        c->jid = String::fromUtf8(name).toLowerCase() + String(u"@example.test");
        c->name = String::fromUtf8(name);
        c->show = show;
        contacts.push_back(c);
        list->addContact(c.get(), refill);
        return c.get();
    }
    /// The names of the shown rows, in order.
    std::vector<std::string> shown() const {
        std::vector<std::string> names;
        for (DrawableItem* item : list->shownItems()) {
            names.push_back(static_cast<ContactItem*>(item)->contact()->name.toUtf8());
        }
        return names;
    }

    CommandRecorder recorder;
    std::vector<RosterElementContainer> contacts;
    std::unique_ptr<ContactList> list;
    bool pictured = false;
};

using Names = std::vector<std::string>;

TEST_F(ContactListTest, RowsAreOrderedByWeightThenByNameWithoutCase) {
    add("bob", 1);
    add("Alice", 1);
    add("alice", 1);  // ties with Alice and goes before it
    EXPECT_EQ(shown(), (Names{"alice", "Alice", "bob"}));

    add("Away", 3);
    RosterElement* chatting = add("zed", 3);
    RosterElement* asking = add("zoe", 1);
    chatting->chatOpen = true;
    chatting->unread = true;
    asking->invitation = true;
    list->rebuild();
    EXPECT_EQ(shown(), (Names{"zoe", "zed", "alice", "Alice", "bob", "Away"}));

    // Without presence in the order only invitations and open chats stand apart.
    list->setOptions(false, false, false, false);
    EXPECT_EQ(shown(), (Names{"zoe", "zed", "alice", "Alice", "Away", "bob"}));
}

// An option's change rebuilds the list: rows that tie on weight and name keep the order they had, whatever
// the contacts' places in memory.
TEST_F(ContactListTest, RowsThatTieKeepTheirOrderThroughARebuild) {
    for (const char* name : {"sam", "Sam", "sAm", "saM", "SAm", "SaM", "sAM", "SAM"}) {
        add(name, 1);
    }
    const Names before{"SAM", "sAM", "SaM", "SAm", "saM", "sAm", "Sam", "sam"};
    ASSERT_EQ(shown(), before);
    list->setOptions(false, false, false, false);
    EXPECT_EQ(shown(), before);
    list->setOptions(false, true, false, false);
    EXPECT_EQ(shown(), before);
}

TEST_F(ContactListTest, OfflineContactsAreShownOnlyWhenAskedForButInvitationsAlways) {
    add("Online", 1);
    RosterElement* offline = add("Offline", 0);
    RosterElement* asking = add("Asking", 0);
    asking->invitation = true;
    list->updateContact(asking, true);
    EXPECT_EQ(shown(), (Names{"Asking", "Online"}));
    list->setOptions(true, true, false, false);
    EXPECT_EQ(shown(), (Names{"Asking", "Online", "Offline"}));
    EXPECT_NE(list->itemOf(offline), nullptr);
}

TEST_F(ContactListTest, RowsHoldStillWhileOneIsSelectedAndSortInWhenItIsReleased) {
    add("anna", 1);
    RosterElement* bert = add("bert", 1);
    add("carl", 1);
    list->setSelection(1);  // the pointer rests on bert

    RosterElement* aaron = add("aaron", 1);  // comes online
    list->removeContact(bert, true);         // and bert is removed
    EXPECT_EQ(shown(), (Names{"anna", "bert", "carl", "aaron"}));
    EXPECT_EQ(list->pendingChange(bert), 1);
    EXPECT_EQ(list->pendingChange(aaron), 3);

    // A removal followed by an addition leaves the re-add queued.
    RosterElement* carl = list->allItems()[2]->contact();
    list->removeContact(carl, false);
    list->addContact(carl, false);
    EXPECT_EQ(list->pendingChange(carl), 3);

    // Presence changes keep their places too: one going offline stays shown, one coming online shows at
    // the bottom, where its offline row stood.
    RosterElement* anna = list->allItems()[0]->contact();
    RosterElement* dora = add("dora", 0, false);
    list->setSelection(-1);
    list->refill();
    list->setSelection(1);
    anna->show = 0;
    list->queueChange(anna, 3);
    dora->show = 1;
    list->queueChange(dora, 3);
    ASSERT_TRUE(list->changed());
    list->refill();  // as the queue's pass does
    EXPECT_EQ(shown(), (Names{"aaron", "anna", "carl", "dora"}));

    list->setSelection(-1);  // the pointer leaves
    EXPECT_EQ(shown(), (Names{"aaron", "carl", "dora"}));
    EXPECT_EQ(list->pendingChange(aaron), 0);
    EXPECT_FALSE(list->changed());
}

TEST_F(ContactListTest, AQueuedChangeShowsTheNewTextsInPlace) {
    add("anna", 1);
    RosterElement* bert = add("bert", 1);
    list->setSelection(0);
    bert->show = 3;
    bert->statusText = u"out";
    list->queueChange(bert, 3);
    EXPECT_EQ(list->itemOf(bert)->statusText(), String(u"out"));
    EXPECT_EQ(shown(), (Names{"anna", "bert"}));
}

// Keys of elements that have no row: nothing to show, so no window.
TEST(ContactListSortKeyTest, SortKeysFavourActivityAndOpenChatsAndCountOfflineActivityAThird) {
    auto list = std::make_unique<ContactList>(nullptr, nullptr);
    RosterElement offline;
    offline.activity = 10;
    RosterElement online;
    online.activity = 10;
    online.show = 1;
    RosterElement chat;
    chat.chatOpen = true;
    const std::uint64_t first = list->sortKey(&offline);
    EXPECT_EQ(first >> 32, 3u);
    EXPECT_EQ(list->sortKey(&online) >> 32, 10u);
    EXPECT_EQ(list->sortKey(&chat) >> 32, 0xFFFFFFFFu);
    EXPECT_GT(first, list->sortKey(&offline));  // made earlier: larger
    EXPECT_EQ(list->sortKey(nullptr), 0u);
}

TEST_F(ContactListTest, OnePageShowsTheMostActiveRowsThatFitInSortOrder) {
    for (int i = 0; i < 30; ++i) {
        RosterElement* c = add(("c" + std::to_string(100 + i)).c_str(), 1, false);
        c->activity = i;  // c129 is the most active
    }
    list->rebuild();
    list->setOptions(false, true, false, true);
    Names expected;
    for (int i = 20; i < 30; ++i) {
        expected.push_back("c" + std::to_string(100 + i));
    }
    EXPECT_EQ(shown(), expected);

    // An open chat has the largest key whatever its activity.
    RosterElement* quiet = list->allItems()[0]->contact();
    quiet->chatOpen = true;
    list->rebuild();
    EXPECT_EQ(shown().front(), "c100");
    EXPECT_EQ(shown().size(), 10u);
    EXPECT_EQ(shown()[1], "c121");

    // All fit: all are shown.
    list->resize(260, 40 * 43);
    list->refill();
    EXPECT_EQ(shown().size(), 30u);
}

TEST_F(ContactListTest, OnePageKeepsEveryRowWhenTheMostActiveIsAlreadyTooTall) {
    list->resize(260, 50);
    ASSERT_TRUE(testsupport::waitFor([&] { return list->viewport()->height() < 60; }));
    RosterElement* asking = add("asking", 1, false);
    asking->invitation = true;  // the most active and taller than the list
    add("b", 1, false);
    add("c", 1, false);
    list->setOptions(false, true, false, true);
    EXPECT_EQ(shown().size(), 3u);
}

TEST_F(ContactListTest, TheSearchFindsWordStartsAndSelectsTheFirstMatch) {
    struct Case {
        const char* name;
        const char* jid;  // user part
        const char* status;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"Anna", "anna", "", "an", true},          {"Jo Anne", "jo", "", "an", true},
        {"Diana", "diana", "", "an", false},       {"x", "x.an", "", "an", false},
        {"y", "x.anna", "", "anna", true},         {"z", "z", "airplane", "plane", false},
        {"w", "w", "on a plane", "plane", true},   {"v", "v_plane", "", "plane", true},
        {"z", "z", "time to go", "time", true},    {"ann@example.test", "ann", "time to go", "time", false},
    };
    for (const Case& c : cases) {
        RosterElement contact;
        contact.name = String::fromUtf8(c.name);
        contact.jid = String::fromUtf8(c.jid) + String(u"@example.test");
        contact.statusText = String::fromUtf8(c.status);
        contact.show = 1;
        list->setFilter(String::fromUtf8(c.text));
        EXPECT_EQ(list->matchesFilter(&contact), c.match) << c.name << " / " << c.text;
        list->setFilter(String());
    }

    add("Anna", 1);
    add("Diana", 1);
    add("Jo Anne", 1);
    list->setFilter(u"an");
    EXPECT_EQ(shown(), (Names{"Anna", "Jo Anne"}));
    EXPECT_EQ(list->selection(), 0);
    picture();  // the word starts found, the first selected
    list->setFilter(String());
    EXPECT_EQ(list->selection(), -1);
    EXPECT_EQ(shown().size(), 3u);

    // A narrower search replaces the match the last one selected: the selected row is not held.
    list->setFilter(u"an");
    list->setFilter(u"jo");
    EXPECT_EQ(shown(), (Names{"Jo Anne"}));
    list->setFilter(u"zed");
    EXPECT_EQ(shown(), Names{});
    EXPECT_EQ(list->selection(), -1);
}

TEST_F(ContactListTest, ClicksBecomeCommandsOnTheRowsContact) {
    RosterElement* bob = add("bob", 1);
    bob->voice = true;
    list->updateContact(bob, true);
    RosterElement* zoe = add("zoe", 1);
    zoe->invitation = true;
    list->updateContact(zoe, true);
    ASSERT_EQ(shown(), (Names{"zoe", "bob"}));
    QApplication::processEvents();

    const auto click = [&](int row, QPoint at) {
        const int top = list->heightOfFirst(row);
        QTest::mouseMove(list->viewport(), at + QPoint(0, top));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at + QPoint(0, top));
    };
    auto* bobRow = static_cast<ContactItem*>(list->shownItems()[1]);
    auto* zoeRow = static_cast<ContactItem*>(list->shownItems()[0]);
    click(1, bobRow->callRect().toQRect().center());
    click(1, QPoint(100, 20));
    click(0, zoeRow->acceptButton().rect.toQRect().center());
    click(0, zoeRow->refuseButton().rect.toQRect().center());
    click(0, QPoint(5, 5));
    EXPECT_EQ(recorder.commands, (std::vector<std::string>{"bob 55002", "bob 55006", "zoe 55008", "zoe 55009", "zoe 0"}));
}

TEST_F(ContactListTest, PictureOfAFilledList) {
    struct Row {
        const char* name;
        int show;
        const char16_t* status;
        bool voice;
    };
    const Row rows[] = {
        {"Bob Smith", 1, u"at home", true},        {"Carol", 3, u"", false},
        {"Dave", 2, u"in a meeting until four", true}, {"Erin", 4, u"", false},
        {"Frank", 5, u"", false},
    };
    for (const Row& r : rows) {
        RosterElement* c = add(r.name, r.show, false);
        c->statusText = String(r.status);
        c->voice = r.voice;
    }
    RosterElement* zoe = add("zoe", 1, false);
    zoe->invitation = true;
    RosterElement* chat = add("Gina", 1, false);
    chat->chatOpen = true;
    chat->unread = true;
    list->rebuild();
    list->setSelection(2);
    QApplication::processEvents();
    const QImage picture = testsupport::saveScreenshot(list.get(), QStringLiteral("contact_list_filled"));
    pictured = true;
    ASSERT_FALSE(picture.isNull());
    // The invitation row is drawn in its own colour across the top.
    EXPECT_EQ(picture.pixel(list->frameWidth() + 2, list->frameWidth() + 2) & 0xFFFFFF, 0xC3D9FFu);
    EXPECT_EQ(shown().front(), "zoe");
    EXPECT_EQ(shown()[1], "Gina");
}

}  // namespace
}  // namespace quorvalen
