// The contact list's own input: the inline rename, the context menu (by kind of row and by the user's
// standing in a room) and the hover card (its page, buttons, height, place and timers).
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/StringPrinter.h"
#include "support/TestSupport.h"

#include "app/ContactListListener.h"
#include "app/DataFolderPreparation.h"
#include "app/JoinedRooms.h"
#include "app/RosterElement.h"
#include "base/DataFolders.h"
#include "data/LanguageTable.h"
#include "data/TempDataFolder.h"
#include "platform/QtText.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/ManualTimerSource.h"
#include "ui/views/ContactCommandRecorder.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/ContactMenu.h"
#include "ui/views/HoverCard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen {
namespace {

using CommandRecorder = ContactCommandRecorder;

class Rooms : public JoinedRooms {
public:
    MucInfo* findRoom(const String& jid) const override {
        auto found = rooms.find(jid);
        return found == rooms.end() ? nullptr : const_cast<MucInfo*>(&found->second);
    }
    std::map<String, MucInfo> rooms;
};

using Strings = std::vector<std::string>;

RosterElementContainer makeContact(const char* name, int show) {
    RosterElementContainer c(new RosterElement());
    c->jid = String::fromUtf8(name).toLowerCase() + String(u"@example.test");
    c->fullJid = c->jid;
    c->name = String::fromUtf8(name);
    c->show = show;
    return c;
}

/// The address of the first picture of the card's page drawn at that width.
QString imageSource(const HoverCard& card, int width) {
    for (QTextBlock block = card.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() && static_cast<int>(format.toImageFormat().width()) == width) {
                return format.toImageFormat().name();
            }
        }
    }
    return QString();
}

class ContactListInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        QGuiApplication::setQuitOnLastWindowClosed(false);
        selectLanguage(u"en");
        // The avatars and presence pictures the rows and the card show.
        ASSERT_EQ(writeDefaultImages(), 0);
        ContactListServices services;
        services.timers = &timers;
        services.joinedRooms = &rooms;
        services.inCall = [this](const RosterElement* c) { return c == inCall; };
        list = std::make_unique<ContactList>(nullptr, &recorder, std::move(services));
        list->setOptions(false, true, false, false);
        list->setMenuRunner([this](const Vector<MenuItem>& items, const QPoint&) {
            menus.push_back(items);
            if (duringMenu) {
                duringMenu();
            }
            for (int i = 0; i < items.count(); ++i) {
                if (items[i].value == choose) {
                    return i;
                }
            }
            return -1;
        });
        list->setGeometry(300, 200, 260, 6 * 43 + 2 * list->frameWidth());
        list->show();
        ASSERT_TRUE(
            testsupport::waitFor([&] { return list->isVisible() && list->viewport()->height() >= 6 * 43; }));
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
        const QString test =
            QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EXPECT_FALSE(testsupport::saveScreenshot(list.get(), QStringLiteral("contact_input_") + test).isNull());
        pictured = true;
    }

    RosterElement* add(const char* name, int show) {
        RosterElementContainer c = makeContact(name, show);
        contacts.push_back(c);
        list->addContact(c.get(), true);
        return c.get();
    }
    int rowOf(const RosterElement* c) const {
        for (int i = 0; i < list->shownItems().count(); ++i) {
            if (static_cast<ContactItem*>(list->shownItems()[i])->contact() == c) {
                return i;
            }
        }
        return -1;
    }
    QPoint rowPoint(int index) const { return QPoint(60, list->heightOfFirst(index) + 20); }
    void rightClick(int index) {
        QTest::mousePress(list->viewport(), Qt::RightButton, {}, rowPoint(index));
        QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, rowPoint(index));
    }

    TempDataFolder folder{"images"};
    /// The hover card's timers tick only when the test moves this clock.
    ManualTimerSource* source = new ManualTimerSource;
    CommonTimerRegistry timers{std::unique_ptr<TimerSource>(source)};
    Rooms rooms;
    const RosterElement* inCall = nullptr;
    CommandRecorder recorder;
    std::vector<RosterElementContainer> contacts;
    std::unique_ptr<ContactList> list;
    std::vector<Vector<MenuItem>> menus;
    std::function<void()> duringMenu;
    int choose = -1;
    bool pictured = false;
};

TEST_F(ContactListInputTest, RenameSendsOnlyANewName) {
    struct Case {
        const char* name;
        const char* typed;  // null: nothing typed
        Qt::Key end;
        Strings sent;
        const char* renameText;
        const char* editAfter;
    };
    const std::vector<Case> cases = {
        {"the same text sends nothing", nullptr, Qt::Key_Return, {}, "Bob", "Bob"},
        {"Esc sends nothing and restores the name", "Robert", Qt::Key_Escape, {}, "Bob", "Bob"},
        {"Enter with a new name sends once", "Bobby", Qt::Key_Return, {"Bob 55015"}, "Bobby", "Bobby"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.reset();
        contacts.clear();
        SetUp();
        RosterElement* bob = add("Bob", 1);
        add("Carol", 1);
        choose = ContactList::kCommandRename;
        rightClick(rowOf(bob));
        QLineEdit* edit = list->renameEdit();
        ASSERT_TRUE(edit->isVisible());
        EXPECT_EQ(edit->selectedText(), QStringLiteral("Bob"));
        if (c.typed != nullptr) {
            QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        }
        if (c.end == Qt::Key_Return && c.typed != nullptr) {
            picture();  // the new name typed into the row
        }
        QTest::keyClick(edit, c.end);
        EXPECT_FALSE(edit->isVisible());
        EXPECT_EQ(recorder.commands, c.sent);
        EXPECT_EQ(list->renameText(), String::fromUtf8(c.renameText));
        EXPECT_EQ(edit->text(), QString::fromUtf8(c.editAfter));
    }
}

TEST_F(ContactListInputTest, RenameEditIsAsWideAsTheNameSpaceUpTo200AndNeverNarrowerThanTheName) {
    const RosterElement* shortName = add("Al", 1);
    list->startRename(rowOf(shortName));
    auto* row = static_cast<ContactItem*>(list->shownItems()[rowOf(shortName)]);
    EXPECT_EQ(list->renameEdit()->width(), std::min(row->nameSpace(), 200));
    EXPECT_EQ(list->renameEdit()->x(), row->nameRect().left - 2);
    QTest::keyClick(list->renameEdit(), Qt::Key_Escape);

    list->resize(700, list->height());
    list->relayout();
    const RosterElement* longName = add("Bartholomew Fitzgerald-Montgomery the Third of Somewhere", 1);
    list->startRename(rowOf(longName));
    row = static_cast<ContactItem*>(list->shownItems()[rowOf(longName)]);
    ASSERT_GT(row->nameRect().width() + 4, 200);
    EXPECT_EQ(list->renameEdit()->width(), row->nameRect().width() + 4);
}

TEST_F(ContactListInputTest, NoMenuForARoomsOwnRowAnInvitationOrAnOccupantOfARoomLeft) {
    RosterElement* room = add("Lounge", 1);
    room->network = 1;
    RosterElement* invitation = add("Stranger", 1);
    invitation->invitation = true;
    list->updateContact(invitation, true);
    RosterElement* occupant = add("Zed", 1);
    occupant->network = 11;
    occupant->jid = String(u"left@rooms.test/Zed");
    rooms.rooms[String(u"left@rooms.test")].joinedAt = 0;
    for (const RosterElement* c :
         {static_cast<const RosterElement*>(room), static_cast<const RosterElement*>(invitation),
          static_cast<const RosterElement*>(occupant)}) {
        rightClick(rowOf(c));
    }
    EXPECT_TRUE(menus.empty());
}

TEST_F(ContactListInputTest, ContactMenuCommandGoesToTheContactTakenWhenTheMenuOpened) {
    RosterElement* bob = add("Bob Smith", 1);
    bob->voice = true;
    add("Carol", 1);
    choose = 55002;
    // While the menu is open the list empties (a roster push, a sign-off): the command still names Bob.
    duringMenu = [&] {
        picture();  // Bob's row selected under the menu
        list->clearSelection();
        list->clear();
        list->refill();
    };
    rightClick(rowOf(bob));
    ASSERT_EQ(menus.size(), 1u);
    Strings labels;
    for (const MenuItem& item : menus[0]) {
        labels.push_back(item.separator ? "-" : item.text.toUtf8());
    }
    EXPECT_EQ(labels, (Strings{"Bob", "Chat", "Call", "-", "Rename", "Remove..."}));
    EXPECT_TRUE(menus[0][0].title);
    EXPECT_EQ(recorder.commands, (Strings{"Bob Smith 55002"}));
}

TEST(ContactMenuTest, OccupantChoicesFollowTheUsersStandingInTheRoom) {
    selectLanguage(u"en");
    MucInfo admin;
    admin.affiliation = 3;
    admin.role = 3;
    struct Expect {
        int value;
        bool checked;
        bool enabled;
    };
    struct Case {
        const char* name;
        int affiliation;
        int role;
        const char* realJid;
        std::vector<Expect> expected;
    };
    const std::vector<Case> cases = {
        {"a member occupant",
         2,
         2,
         "zed@example.org",
         {{55314, false, false},
          {55315, false, false},
          {55316, true, true},
          {55317, false, true},
          {55318, false, true},
          {55319, true, true},
          {55320, false, true},
          {55312, false, true},
          {55313, false, true}}},
        {"a member occupant whose real JID the room hides: no affiliation can be set",
         2,
         2,
         "",
         {{55314, false, false},
          {55315, false, false},
          {55316, true, false},
          {55317, false, false},
          {55318, false, true},
          {55319, true, true},
          {55320, false, true},
          {55312, false, true},
          {55313, false, false}}},
        {"another admin",
         3,
         3,
         "zoe@example.org",
         {{55314, false, false},
          {55315, true, false},
          {55316, false, false},
          {55317, false, false},
          {55318, true, false},
          {55319, false, false},
          {55320, false, false},
          {55312, false, false},
          {55313, false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RosterElementContainer occupant = makeContact("Zed Q", 1);
        occupant->network = 11;
        occupant->affiliation = c.affiliation;
        occupant->role = c.role;
        occupant->realJid = c.realJid;
        const Vector<MenuItem> items = contactMenuItems(*occupant, &admin);
        for (const Expect& e : c.expected) {
            SCOPED_TRACE(e.value);
            const MenuItem* found = nullptr;
            for (const MenuItem& item : items) {
                if (item.value == e.value && !item.title && !item.separator) {
                    found = &item;
                }
            }
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->checked, e.checked);
            EXPECT_EQ(!found->disabled, e.enabled);
        }
    }
}

TEST(HoverCardTest, CardHeightFollowsThePageUpTo354) {
    struct Case {
        int requested;
        int page;
        int height;
    };
    for (const Case& c :
         std::vector<Case>{{163, 0, 163}, {163, 100, 163}, {163, 200, 233}, {163, 2000, 387}}) {
        EXPECT_EQ(HoverCard::cardHeight(c.requested, c.page), c.height) << c.page;
    }
}

TEST(HoverCardTest, PageCarriesPeerTextEscapedAndTheButtonsFollowVoiceAndCalls) {
    selectLanguage(u"en");
    testsupport::TempDir data;
    setDataFolder(String::fromUtf8(data.path()) + String(u"/"));
    struct NoFolderAfter {
        ~NoFolderAfter() { setDataFolder(String()); }
    } noFolderAfter;
    const RosterElement* busy = nullptr;
    HoverCard card(nullptr, nullptr, [&busy](const RosterElement* c) { return c == busy; });
    RosterElementContainer mallory = makeContact("Mal<script>x</script>", 1);
    mallory->statusText = String(u"see https://example.test/a?b=1&c=2 now");
    card.showContact(mallory.get());
    const std::string page = card.pageHtml().toUtf8();
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("Mal&lt;script&gt;"), std::string::npos);
    EXPECT_NE(page.find("<a "), std::string::npos);
    // The presence picture is the rows' own, written into the images folder at first use.
    EXPECT_NE(page.find("online.png"), std::string::npos);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(data.file("images/online.png"))));
    Vector<Button*> buttons = card.buttons()->getButtons();
    ASSERT_EQ(buttons.count(), 4);
    EXPECT_EQ(buttons[0]->commandId, 55006);
    EXPECT_EQ(buttons[2]->commandId, 55002);
    EXPECT_FALSE(buttons[2]->enabled);  // no voice
    EXPECT_EQ(buttons[2]->colors[0], 0x888888u);

    RosterElementContainer quiet = makeContact("Quiet", 3);
    quiet->voice = true;
    card.showContact(quiet.get());
    EXPECT_NE(card.pageHtml().toUtf8().find("Away"), std::string::npos);  // the show's text without a status
    buttons = card.buttons()->getButtons();
    ASSERT_EQ(buttons.count(), 4);
    EXPECT_TRUE(buttons[2]->enabled);

    busy = mallory.get();
    card.showContact(mallory.get());
    buttons = card.buttons()->getButtons();
    ASSERT_EQ(buttons.count(), 2);  // "Chat" and its gap only during a call
    EXPECT_EQ(buttons[0]->commandId, 55006);
}

TEST(HoverCardTest, TheSameContactTwiceKeepsThePageAndLongTextsGiveTheTallestCard) {
    selectLanguage(u"en");
    HoverCard card(nullptr, nullptr);
    RosterElementContainer bob = makeContact("Bob", 1);
    card.showContact(bob.get());
    const int shortCard = card.fitToContent().height();
    EXPECT_GE(shortCard, HoverCard::kDefaultHeight);
    EXPECT_LT(shortCard, 387);
    card.writeHtml(String(u"<p id='marker'>kept</p>"));
    card.showContact(bob.get());
    EXPECT_FALSE(card.getElementById(String(u"marker")).isNull());

    RosterElementContainer talker = makeContact("Talker", 1);
    String longText;
    for (int i = 0; i < 200; ++i) {
        longText += String(u"a rather long status line ");
    }
    talker->statusText = longText;
    card.showContact(talker.get());
    EXPECT_TRUE(card.getElementById(String(u"marker")).isNull());
    EXPECT_EQ(card.fitToContent().height(), 387);

    // An address longer than the part of a status the card shows is no link: it would open a piece of itself.
    talker->statusText = String(u"https://example.test/") + String(std::u16string(5000, u'a'));
    card.showContact(talker.get());
    EXPECT_EQ(card.pageHtml().toUtf8().find("<a "), std::string::npos);
}

TEST(HoverCardPlaceTest, CardGoesRightOfTheListUnlessThereIsNoRoomOrAnotherWindowStandsThere) {
    const QRect work(0, 0, 1280, 1000);
    const QSize card(332, 163);
    struct Case {
        const char* name;
        QRect list;
        int rowTop;
        std::optional<int> other;
        QPoint at;
    };
    const std::vector<Case> cases = {
        {"room on the right", QRect(300, 100, 260, 500), 40, std::nullopt, QPoint(560, 140)},
        {"no room on the right", QRect(1000, 100, 260, 500), 40, std::nullopt, QPoint(668, 140)},
        {"another window within a card's width", QRect(500, 100, 260, 500), 0, 900, QPoint(168, 100)},
        {"another window further right", QRect(400, 100, 260, 500), 0, 1000, QPoint(660, 100)},
        {"kept above the bottom", QRect(300, 100, 260, 900), 850, std::nullopt, QPoint(560, 837)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContactList::cardPlace(c.list, c.rowTop, card, work, c.other).topLeft(), c.at) << c.name;
    }
}

TEST_F(ContactListInputTest, CardShowsAfterTheRestAndFollowsTheNextRowQuickly) {
    RosterElement* bob = add("Bob", 1);
    RosterElement* carol = add("Carol", 1);
    // No card is made before the first one shows.
    EXPECT_EQ(list->hoverCard(), nullptr);
    // A hidden card waits 300 ms of rest on a row; a shown one follows the next row after 15 ms.
    list->setSelection(rowOf(bob));
    source->advance(299);
    EXPECT_EQ(list->hoverCard(), nullptr);
    source->advance(1);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return list->hoverCard() != nullptr && list->hoverCard()->isVisible(); }));
    HoverCard* card = list->hoverCard();
    EXPECT_EQ(card->contact(), bob);
    EXPECT_EQ(card->x(), list->mapToGlobal(QPoint(0, 0)).x() + list->width());
    // The card shows the contact's own avatar and presence picture, not a placeholder for a missing file.
    EXPECT_TRUE(QFileInfo(QUrl(imageSource(*card, 96)).toLocalFile()).isFile()) << card->pageHtml().toUtf8();
    EXPECT_TRUE(QFileInfo(QUrl(imageSource(*card, 16)).toLocalFile()).isFile()) << card->pageHtml().toUtf8();
    EXPECT_FALSE(testsupport::saveScreenshot(card, QStringLiteral("contact_input_hover_card")).isNull());

    list->setSelection(rowOf(carol));
    source->advance(14);
    EXPECT_EQ(card->contact(), bob);
    source->advance(1);
    EXPECT_EQ(card->contact(), carol);

    // The card's "Chat" reaches the list's listener for the contact it shows.
    Button* chat = card->buttons()->getButtons()[0];
    QTest::mouseClick(card->buttons(), Qt::LeftButton, {}, chat->rect.toQRect().center());
    EXPECT_EQ(recorder.commands, (Strings{"Carol 55006"}));
}

// A card shown while its contact comes online, changes her status or starts a call shows her as she is now,
// whichever way the controller refreshes her row: queued while the pointer rests on it, or taken out and
// added again while the pointer is on the card. It stays in its place and grows with its page; a card
// shown again after the pointer left is current as well.
TEST_F(ContactListInputTest, AShownCardFollowsItsContactAsHerRowIsRefreshed) {
    list->setOptions(true, true, false, false);
    RosterElement* carol = add("Carol", 0);
    list->setSelection(rowOf(carol));
    source->advance(300);
    ASSERT_TRUE(
        testsupport::waitFor([&] { return list->hoverCard() != nullptr && list->hoverCard()->isVisible(); }));
    HoverCard* card = list->hoverCard();
    const auto page = [&] { return card->pageHtml().toUtf8(); };
    const auto callButton = [&]() -> const Button* {
        const Vector<Button*> buttons = card->buttons()->getButtons();
        return buttons.count() == 4 ? buttons[2] : nullptr;
    };
    ASSERT_NE(page().find("Offline"), std::string::npos) << page();
    ASSERT_NE(callButton(), nullptr);
    EXPECT_FALSE(callButton()->enabled);
    const QImage offline =
        testsupport::saveScreenshot(card, QStringLiteral("contact_input_hover_card_offline"));
    const QPoint place = card->pos();
    const int height = card->height();

    // Online from her laptop, with voice, as the roster concern stores her presence, then her row refreshed
    // while the pointer still rests on it.
    carol->show = 1;
    carol->fullJid = String(u"carol@example.test/laptop");
    carol->statusText = String(u"Back at my desk");
    carol->voice = true;
    list->queueChange(carol, ContactListView::kChangeReadd);
    EXPECT_EQ(page().find("Offline"), std::string::npos) << page();
    EXPECT_NE(page().find("Back at my desk"), std::string::npos) << page();
    EXPECT_NE(page().find("carol@example.test/laptop"), std::string::npos) << page();
    EXPECT_NE(page().find("online.png"), std::string::npos) << page();
    ASSERT_NE(callButton(), nullptr);
    EXPECT_TRUE(callButton()->enabled);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->pos(), place);
    const QImage online =
        testsupport::saveScreenshot(card, QStringLiteral("contact_input_hover_card_online"));
    EXPECT_NE(online, offline);

    // The pointer on the card (no row selected): a call and a long status arrive through a refresh that
    // takes the row out and adds it again. "Call" goes; the card keeps its top and takes the page's height.
    list->setSelection(-1);
    inCall = carol;
    String longStatus;
    for (int i = 0; i < 30; ++i) {
        longStatus += String(u"in a long meeting about the quarterly figures ");
    }
    carol->statusText = longStatus;
    list->removeContact(carol, false);
    list->addContact(carol, true);
    EXPECT_EQ(card->buttons()->getButtons().count(), 2);
    EXPECT_NE(page().find("in a long meeting"), std::string::npos);
    EXPECT_EQ(card->pos(), place);
    EXPECT_GT(card->height(), height);
    EXPECT_EQ(card->height(), card->fitToContent().height());
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(card->isVisible()) << "a refreshed row keeps its card";
    EXPECT_FALSE(
        testsupport::saveScreenshot(card, QStringLiteral("contact_input_hover_card_in_call")).isNull());

    // Away while the card was hidden: shown again for her, it says so.
    card->hide();
    inCall = nullptr;
    carol->show = 3;
    carol->statusText = String();
    list->queueChange(carol, ContactListView::kChangeReadd);
    list->setSelection(rowOf(carol));
    source->advance(300);
    ASSERT_TRUE(testsupport::waitFor([&] { return card->isVisible(); }));
    EXPECT_NE(page().find("away.png"), std::string::npos) << page();
    EXPECT_NE(page().find("Away"), std::string::npos) << page();
    EXPECT_EQ(card->buttons()->getButtons().count(), 4);
}

// Remove... takes the contact out of the list (the selection cleared first, as the controller does): her
// card goes with her and nothing on it brings her back; a refresh, which takes a row out and puts it back in
// one go, keeps the card; a removal queued while the pointer rests on the row hides the card at once and
// the row shows no card again.
TEST_F(ContactListInputTest, ACardGoesWithItsRemovedContactAndNothingOnItBringsHerBack) {
    RosterElement* bob = add("Bob", 1);
    RosterElement* carol = add("Carol", 1);
    RosterElement* dave = add("Dave", 1);
    RosterElementContainer keptCarol(carol);
    carol->addRef();
    const auto cardShows = [&](const RosterElement* contact) {
        return list->hoverCard() != nullptr && list->hoverCard()->isVisible() &&
               list->hoverCard()->contact() == contact;
    };
    list->setSelection(rowOf(carol));
    source->advance(300);
    ASSERT_TRUE(testsupport::waitFor([&] { return cardShows(carol); }));
    HoverCard* card = list->hoverCard();

    list->setSelection(-1);
    list->removeContact(carol, false);
    list->addContact(carol, true);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(cardShows(carol)) << "a refreshed row keeps its card";

    list->removeContact(carol, true);
    EXPECT_TRUE(testsupport::waitFor([&] { return !card->isVisible(); }));
    EXPECT_EQ(card->contact(), nullptr);
    EXPECT_TRUE(card->pageHtml().isEmpty());
    // A command from a card that still showed her goes nowhere; one for a contact in the list goes on.
    list->onHoverCardCommand(carol, ContactList::kCommandChat);
    list->onHoverCardCommand(bob, ContactList::kCommandChat);
    EXPECT_EQ(recorder.commands, (Strings{"Bob 55006"}));

    list->setSelection(rowOf(bob));
    source->advance(300);
    ASSERT_TRUE(testsupport::waitFor([&] { return cardShows(bob); }));
    list->removeContact(bob, true);  // queued: the pointer still rests on the row
    EXPECT_EQ(list->pendingChange(bob), ContactListView::kChangeRemove);
    EXPECT_FALSE(card->isVisible());
    list->setSelection(rowOf(dave));
    source->advance(300);
    ASSERT_TRUE(testsupport::waitFor([&] { return cardShows(dave); }));
    list->setSelection(rowOf(bob));  // back on the row, still shown while the pointer is in the list
    source->advance(15);
    QCoreApplication::processEvents();
    EXPECT_FALSE(card->isVisible());
}

}  // namespace
}  // namespace quorvalen
