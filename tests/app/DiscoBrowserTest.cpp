/*
 * Drives a service discovery browser through its listener methods and checks what it asks of the
 * connection, the view and the host. Three recording fakes stand in for those sides, and the
 * fixture hands them to the browser. A typical case opens the root page, clicks a row by its text,
 * feeds back the answers by calling the browser's methods directly, then compares recorded
 * requests, rows and boxes. Nothing here waits on a network: a request stays unanswered until the
 * test answers it, which lets answers come late, from another JID or after a cancel. The
 * row-building functions are also checked on their own, without a browser.
 */
#include "ConnectionFakes.h"
#include "support/StringPrinter.h"

#include "app/DataForm.h"
#include "app/DataFormField.h"
#include "app/DiscoBrowser.h"
#include "data/Settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quorvalen;

namespace {

/// Records the discovery and command requests.
class DiscoConnection : public FakeConnection {
public:
    // The node is appended even when empty, so a request for a bare JID ends in a space: "items
    // localhost ". The expected strings in the tests depend on that space.
    bool requestDiscoItems(const String& jid, const String& node) override {
        return record(u"items " + jid + u" " + node);
    }
    bool requestDiscoInfo(const String& jid, const String& node) override { return record(u"info " + jid + u" " + node); }
    // Session and action stand in brackets so that an empty one still shows. A first call for node
    // "uptime" reads "execute localhost uptime [] [execute] " with an empty payload after the last
    // space.
    bool executeCommand(const String& jid, const String& node, const String& sessionId, const String& action,
                        const String& payload) override {
        return record(u"execute " + jid + u" " + node + u" [" + sessionId + u"] [" + action + u"] " + payload);
    }
    bool requestSearchForm(const String& jid) override { return record(u"searchForm " + jid); }
    bool submitSearchForm(const String& jid, const String& payload) override {
        return record(u"search " + jid + u" " + payload);
    }
    bool requestRegisterForm(const String& jid) override { return record(u"registerForm " + jid); }
    bool submitRegisterForm(const String& jid, const String& payload) override {
        return record(u"register " + jid + u" " + payload);
    }
    // All the overrides above come through here, so the list keeps the order across the different
    // kinds of request. The result is true each time, meaning the browser sees every request as
    // accepted by the connection.
    bool record(const String& request) {
        requests.push_back(request);
        return true;
    }
    std::vector<String> requests;
};

/// Records what the window shows and answers its dialogs as scripted.
class RecordingDiscoView : public DiscoBrowserView {
public:
    // Keeps the latest page only. Rows are reduced to their display text in the order given, so an
    // index into rows is also the row number the browser expects in a click or a removal.
    void showPage(const String& pageTitle, Menu pageMenu, bool back, const Vector<DiscoItem>& pageRows,
                  bool removable) override {
        title = pageTitle;
        menu = pageMenu;
        backEnabled = back;
        rows.clear();
        for (const DiscoItem& row : pageRows) {
            rows.push_back(discoDisplayText(row));
        }
        rowsRemovable = removable;
        visible = true;
        // Counted on each call, so a test can tell that no page was shown even where a repeated
        // page would look the same.
        ++pagesShown;
    }
    void setWaiting(bool on) override { waiting = on; }
    void hideWindow() override { visible = false; }
    bool isWindowVisible() const override { return visible; }
    // The caption is stored before the script runs, so it is recorded for a cancelled form too.
    // Controls are attached first because a script may write into a field's control, as the search
    // test does with "nick". A result of 1 submits the form; without a script the result is 2,
    // which the browser takes as a cancel.
    int runForm(DataForm& form) override {
        formCaptions.push_back(form.caption());
        form.attachAllControls();
        return fill ? fill(form) : 2;
    }
    // Errors and notes share one list as "title: text", so their order is kept and the title is
    // what tells them apart.
    void errorBox(const String& text, const String& boxTitle) override { boxes.push_back(boxTitle + u": " + text); }
    void infoBox(const String& text, const String& boxTitle) override { boxes.push_back(boxTitle + u": " + text); }
    // An empty serverName plays the part of a dismissed dialog. A name of blanks still counts as
    // an answer, so trimming and refusing it is left to the browser.
    bool askServerName(String& name) override {
        name = serverName;
        return !serverName.isEmpty();
    }

    String title;
    Menu menu = Menu::Page;
    bool backEnabled = false;
    std::vector<String> rows;
    bool rowsRemovable = false;
    bool visible = false;
    bool waiting = false;
    int pagesShown = 0;
    // Left empty by default, so a form shown without a script is cancelled.
    std::function<int(DataForm&)> fill;
    std::vector<String> formCaptions;
    std::vector<String> boxes;
    String serverName;
};

// Stands in for the browser's surroundings. Joins are stored as "room|host", so a join without a
// room name starts with the bar: "|conference.localhost".
class RecordingDiscoHost : public DiscoBrowserHost {
public:
    XmppConnectionPort* discoConnection() const override { return connection; }
    void joinRoomAt(const String& room, const String& host) override { joins.push_back(room + u"|" + host); }
    void openPersonalPage(const String& url) override { pages.push_back(url); }
    void raiseMainWindow() override { ++raised; }

    // Not owned. It has to be set before the browser asks for a connection; the fixture does so
    // first thing in its constructor.
    XmppConnectionPort* connection = nullptr;
    std::vector<String> joins;
    std::vector<String> pages;
    int raised = 0;
};

// The feature and the identity that together make a command node. They are separate constants
// because neither is enough alone to get an "@Execute" row.
const Vector<String> kCommands{u"http://jabber.org/protocol/commands"};
const Vector<DiscoIdentity> kCommandNode{DiscoIdentity(u"automation", u"command-node", u"Uptime")};

// Builds a browser on the fakes with two servers in its settings. Tests act through browser_ and
// read the results from connection_, view_, host_ and settings_.
class DiscoBrowserTest : public ::testing::Test {
protected:
    DiscoBrowserTest() {
        host_.connection = &connection_;
        settings_.discoServers = {u"localhost", u"jabber.example"};
        DiscoBrowserServices services;
        services.settings = &settings_;
        // The comma expression counts the save and then gives 0 as the callback's result.
        services.saveSettings = [this] { return ++saves_, 0; };
        services.endpoints.paymentTransport = u"payment.service.test";
        // The raw pointer is taken before the unique_ptr is handed over, because the caller owns
        // the view from then on. view_ is null until this has run and is valid only while that
        // owner keeps the view.
        services.makeView = [this](DiscoBrowserListener&) {
            auto view = std::make_unique<RecordingDiscoView>();
            view_ = view.get();
            return view;
        };
        browser_ = std::make_unique<DiscoBrowser>(services, host_);
    }

    /// Clicks the row with that text and answers the requests with the info and items.
    void open(const String& rowText, const String& from, const Vector<DiscoIdentity>& identities,
              const Vector<String>& features, const Vector<DiscoItem>& items) {
        // The order matters: the click sends the requests, the info must come while they are
        // pending, and the items end the wait. Info given after the items would be dropped, and
        // the page would lose its action rows. The from argument has to be the JID that was asked,
        // or the answers are ignored.
        click(rowText);
        browser_->onDiscoInfo(from, identities, features);
        browser_->onDiscoItems(from, items);
    }
    void click(const String& rowText) {
        for (size_t i = 0; i < view_->rows.size(); ++i) {
            if (view_->rows[i] == rowText) {
                // Returns straight after the click, since the browser may have replaced the rows
                // being searched. Where two rows share a text, the first is clicked.
                browser_->onDiscoRowClicked(static_cast<int>(i));
                return;
            }
        }
        // This failure does not stop the test, so the checks after it run against the page that
        // was already showing.
        ADD_FAILURE() << "no row " << rowText.toUtf8();
    }

    // Shared with the browser by pointer, so a test can change the server list directly and the
    // next root page shows it.
    Settings settings_;
    int saves_ = 0;
    DiscoConnection connection_;
    RecordingDiscoHost host_;
    RecordingDiscoView* view_ = nullptr;
    // Declared last so that it is destroyed first, while the settings, connection and host it
    // works with still exist.
    std::unique_ptr<DiscoBrowser> browser_;
};

// Checks the rows put in front of a page's own items. Each case has the same single item, so
// "item" must come last and whatever precedes it comes from the features and identities.
TEST(DiscoRows, ActionRowsComeFromFeaturesAndIdentitiesOnceEach) {
    const DiscoIdentity room(u"conference", u"text", u"Rooms");
    struct Case {
        const char* name;
        Vector<String> features;
        Vector<DiscoIdentity> identities;
        std::vector<String> rows;
    };
    // The last case gives its features as search, commands, register and still expects Register,
    // Execute, Join, Search: the order of the rows is fixed and does not follow the input. The
    // cases with a doubled identity expect one row, not two.
    const std::vector<Case> cases = {
        {"nothing", {}, {}, {u"item"}},
        {"server", {u"jabber:iq:register", u"jabber:iq:search"}, {}, {u"@Register", u"@Search", u"item"}},
        {"command needs both the feature and the identity", kCommands, {}, {u"item"}},
        {"identity alone", {}, kCommandNode, {u"item"}},
        {"command node, twice named", kCommands, {kCommandNode[0], kCommandNode[0]}, {u"@Execute", u"item"}},
        {"rooms need no feature, one row for two identities", {}, {room, room}, {u"@Join", u"item"}},
        {"all in order",
         {u"jabber:iq:search", u"http://jabber.org/protocol/commands", u"jabber:iq:register"},
         {room, kCommandNode[0]},
         {u"@Register", u"@Execute", u"@Join", u"@Search", u"item"}},
    };
    for (const Case& c : cases) {
        DiscoPage page;
        page.features = c.features;
        page.identities = c.identities;
        page.items = {DiscoItem(u"item.example", u"item", String())};
        std::vector<String> texts;
        for (const DiscoItem& row : discoRows(page)) {
            texts.push_back(discoDisplayText(row));
            // Action rows are known by a JID starting with "@". The item's own JID,
            // "item.example", does not match, so the check for an empty node skips it.
            if (row.jid.startsWith(u"@")) {
                EXPECT_TRUE(row.node.isEmpty()) << c.name;
            }
        }
        EXPECT_EQ(texts, c.rows) << c.name;
    }
}

TEST_F(DiscoBrowserTest, RootPageAndBackThroughTheHistory) {
    browser_->openRoot();
    ASSERT_NE(view_, nullptr);
    EXPECT_EQ(view_->title, String(u"Service discovery"));
    EXPECT_EQ(view_->menu, DiscoBrowserView::Menu::Root);
    EXPECT_EQ(view_->rows, (std::vector<String>{u"localhost", u"jabber.example"}));
    EXPECT_TRUE(view_->rowsRemovable);

    open(u"localhost", u"localhost", {}, {u"jabber:iq:register"},
         {DiscoItem(u"conference.localhost", u"Chatrooms", String())});
    // Info is asked for before items, one of each per click, and both with an empty node because a
    // server row has none.
    EXPECT_EQ(connection_.requests, (std::vector<String>{u"info localhost ", u"items localhost "}));
    EXPECT_FALSE(browser_->waiting());
    EXPECT_EQ(view_->title, String(u"localhost"));
    EXPECT_EQ(view_->menu, DiscoBrowserView::Menu::Page);
    EXPECT_TRUE(view_->backEnabled);
    EXPECT_FALSE(view_->rowsRemovable);
    // The register feature from the info answer becomes a row of its own ahead of the item, so
    // both answers end up on one page.
    EXPECT_EQ(view_->rows, (std::vector<String>{u"@Register", u"Chatrooms"}));

    open(u"Chatrooms", u"conference.localhost", {DiscoIdentity(u"conference", u"text", String())}, {}, {});
    EXPECT_EQ(view_->title, String(u"Chatrooms"));
    // The four entries are the blank first page, the root, localhost and Chatrooms. Two steps back
    // leave the blank page and the root, which is why the size is 2 at the end and a third step
    // changes nothing.
    EXPECT_EQ(browser_->history().size(), 4U);
    browser_->onDiscoBack();
    browser_->onDiscoBack();
    EXPECT_EQ(view_->menu, DiscoBrowserView::Menu::Root);
    EXPECT_EQ(view_->rows, (std::vector<String>{u"localhost", u"jabber.example"}));
    // The blank first page is never shown.
    const int shown = view_->pagesShown;
    browser_->onDiscoBack();
    EXPECT_EQ(view_->pagesShown, shown);
    EXPECT_EQ(browser_->history().size(), 2U);
}

TEST_F(DiscoBrowserTest, CreditsPageHasNoBackButThePagesBelowItHave) {
    browser_->openCredits();
    ASSERT_NE(view_, nullptr);
    EXPECT_TRUE(view_->visible);
    EXPECT_FALSE(view_->backEnabled);
    EXPECT_TRUE(browser_->waiting());
    // The JID asked is the endpoint set in the fixture, and the window is already visible while
    // the answer is pending.
    EXPECT_EQ(connection_.requests,
              (std::vector<String>{u"info payment.service.test ", u"items payment.service.test "}));
    // Items alone complete a page; no info answer has come here.
    browser_->onDiscoItems(u"payment.service.test", {DiscoItem(u"payment.service.test", u"Rates", u"rates")});
    EXPECT_EQ(view_->title, String(u"Credits & services"));
    EXPECT_EQ(view_->menu, DiscoBrowserView::Menu::Page);
    EXPECT_FALSE(view_->backEnabled);
    open(u"Rates", u"payment.service.test", {}, {}, {DiscoItem(u"a.test", String(), String())});
    // The row has the same JID as the page it is on, so only its node, "rates", makes this a
    // different request.
    EXPECT_EQ(connection_.requests.back(), String(u"items payment.service.test rates"));
    EXPECT_TRUE(view_->backEnabled);
    // An item without a name is shown by its JID.
    EXPECT_EQ(view_->rows, (std::vector<String>{u"a.test"}));
}

TEST_F(DiscoBrowserTest, AnItemWithoutItemsThatIsACommandNodeExecutes) {
    browser_->openRoot();
    open(u"localhost", u"localhost", {}, {}, {DiscoItem(u"localhost", u"Get uptime", u"uptime")});
    connection_.requests.clear();
    const int shown = view_->pagesShown;
    // The info marks the node as a command and the items come back empty, so the browser sends the
    // command at once. It is still waiting afterwards, now for the command's result, and no empty
    // page has been shown.
    open(u"Get uptime", u"localhost", kCommandNode, kCommands, {});
    EXPECT_EQ(connection_.requests.back(), String(u"execute localhost uptime [] [execute] "));
    EXPECT_TRUE(browser_->waiting());
    EXPECT_EQ(view_->pagesShown, shown);

    // Its result without a form is a note titled with the JID.
    browser_->onCommandResult(u"localhost", XmlDocument(String(
        u"<command xmlns='http://jabber.org/protocol/commands' node='uptime' status='completed'>"
        u"<note type='info'>Server has been running for 5 minutes</note></command>")));
    EXPECT_FALSE(browser_->waiting());
    EXPECT_EQ(view_->boxes, (std::vector<String>{u"localhost: Server has been running for 5 minutes"}));
}

TEST_F(DiscoBrowserTest, AnExecutingResultKeepsNodeAndSessionForTheSubmission) {
    browser_->openRoot();
    // This command node does have an item, so its page is shown and the command waits for a click
    // on "@Execute".
    open(u"localhost", u"localhost", kCommandNode, kCommands, {DiscoItem(u"a.test", String(), String())});
    click(u"@Execute");
    // The page was opened without a node, hence the two spaces after the JID.
    EXPECT_EQ(connection_.requests.back(), String(u"execute localhost  [] [execute] "));
    const String form(u"<command xmlns='http://jabber.org/protocol/commands' node='config' sessionid='s-17' "
                      u"status='executing'><x xmlns='jabber:x:data' type='form'>"
                      u"<field var='name' type='text-single'><value>v</value></field></x></command>");
    view_->fill = [](DataForm&) { return 1; };
    browser_->onCommandResult(u"localhost", XmlDocument(form));
    EXPECT_EQ(view_->formCaptions, (std::vector<String>{u"localhost"}));
    ASSERT_TRUE(browser_->waiting());
    const String sent = connection_.requests.back();
    // Node "config" and session "s-17" come from the result, as the page itself has no node. The
    // action is empty for a submission, where the first call said "execute".
    EXPECT_TRUE(sent.startsWith(u"execute localhost config [s-17] [] <x xmlns")) << sent.toUtf8();
    EXPECT_GE(sent.indexOf(u"<value>v</value>"), 0) << sent.toUtf8();

    // A finished command's form is shown, but nothing names its node or session.
    browser_->onCommandResult(u"localhost",
                              XmlDocument(String(u"<command node='config' sessionid='s-17' status='completed'>"
                                                 u"<x xmlns='jabber:x:data' type='result'/></command>")));
    EXPECT_TRUE(connection_.requests.back().startsWith(u"execute localhost  [] [] ")) << connection_.requests.back().toUtf8();

    // Cancel of the form sends nothing more.
    view_->fill = nullptr;
    // Compared with a count and not with an empty list, because the earlier steps have already
    // left requests there.
    const size_t count = connection_.requests.size();
    browser_->onCommandResult(u"localhost", XmlDocument(form));
    EXPECT_EQ(connection_.requests.size(), count);
    EXPECT_FALSE(browser_->waiting());
}

TEST_F(DiscoBrowserTest, AnswersAfterCancelAndLateInfoAreDropped) {
    browser_->openRoot();
    click(u"localhost");
    browser_->onDiscoCancel();
    EXPECT_FALSE(view_->waiting);
    const int shown = view_->pagesShown;
    // The cancel ended the wait, so neither the items nor the error that follows has a request to
    // belong to: no page and no box appears.
    browser_->onDiscoItems(u"localhost", {DiscoItem(u"x.test", String(), String())});
    browser_->onError(u"localhost", XmlDocument(String(u"<error type='cancel'/>")));
    EXPECT_EQ(view_->pagesShown, shown);
    EXPECT_TRUE(view_->boxes.empty());

    // The disco#info answer that comes after the items reaches no page.
    click(u"localhost");
    // The items end the wait without any info. The info on the next line would otherwise add
    // "@Register" and "@Execute" rows.
    browser_->onDiscoItems(u"localhost", {DiscoItem(u"x.test", String(), String())});
    browser_->onDiscoInfo(u"localhost", kCommandNode, {u"jabber:iq:register", kCommands[0]});
    EXPECT_EQ(view_->rows, (std::vector<String>{u"x.test"}));
    // The late features are kept out of the stored page as well, so they cannot turn up when the
    // history shows it again.
    EXPECT_TRUE(browser_->history().back().features.empty());

    // Neither does one from an earlier click, nor an answer from another JID.
    browser_->onDiscoBack();
    click(u"jabber.example");
    // The pending request is for jabber.example. An answer from localhost must neither fill the
    // page nor end the wait.
    browser_->onDiscoItems(u"localhost", {DiscoItem(u"y.test", String(), String())});
    EXPECT_TRUE(browser_->waiting());
    // With no identity that marks a command, an empty answer gives an empty page titled with the
    // JID.
    browser_->onDiscoItems(u"jabber.example", {});
    EXPECT_TRUE(view_->rows.empty());
    EXPECT_EQ(view_->title, String(u"jabber.example"));
}

TEST_F(DiscoBrowserTest, JoinTakesTheHostFromThePage) {
    browser_->openRoot();
    open(u"localhost", u"localhost", {}, {}, {DiscoItem(u"conference.localhost", String(), String())});
    open(u"conference.localhost", u"conference.localhost", {DiscoIdentity(u"conference", u"text", String())}, {},
         {DiscoItem(u"lobby@conference.localhost", u"Lobby", String())});
    // The page's JID has no "@", so the room is left empty and the whole JID is the host. The
    // click leaves the page where it is, which is why "Lobby" can be opened next.
    click(u"@Join");
    open(u"Lobby", u"lobby@conference.localhost", {DiscoIdentity(u"conference", u"text", u"Lobby")}, {}, {});
    click(u"@Join");
    EXPECT_EQ(host_.joins, (std::vector<String>{u"|conference.localhost", u"lobby|conference.localhost"}));
}

TEST_F(DiscoBrowserTest, AddedServersAreSavedAndRemovalIsOfferedOnTheRootPageOnly) {
    browser_->openRoot();
    // The blanks around the name are trimmed before it is stored, as the list checked below shows.
    view_->serverName = u"  added.example ";
    browser_->onDiscoAdd();
    EXPECT_EQ(settings_.discoServers, (Vector<String>{u"localhost", u"jabber.example", u"added.example"}));
    EXPECT_EQ(saves_, 1);
    EXPECT_EQ(view_->rows.back(), String(u"added.example"));
    view_->serverName = u"   ";
    browser_->onDiscoAdd();
    // A name that is nothing but blanks is refused. It is not saved either: the count is 2 after
    // the removal that follows, one for the first add and one for the removal.
    EXPECT_EQ(settings_.discoServers.size(), 3U);

    // The row number is used as an index into the server list, which holds only on the root page,
    // where the two match one to one.
    browser_->onDiscoRemoveRow(0);
    EXPECT_EQ(settings_.discoServers, (Vector<String>{u"jabber.example", u"added.example"}));
    EXPECT_EQ(saves_, 2);
    EXPECT_EQ(view_->rows, (std::vector<String>{u"jabber.example", u"added.example"}));

    // Below the root page the rows are not the servers.
    open(u"jabber.example", u"jabber.example", {}, {}, {DiscoItem(u"a.test", String(), String())});
    browser_->onDiscoRemoveRow(0);
    browser_->onDiscoAdd();
    EXPECT_EQ(settings_.discoServers, (Vector<String>{u"jabber.example", u"added.example"}));
    EXPECT_EQ(saves_, 2);

    // An empty list gives a root page without rows, still with "&Add".
    settings_.discoServers.clear();
    // The root page is built again from the settings, so the cleared list shows at once.
    browser_->openRoot();
    EXPECT_TRUE(view_->rows.empty());
    EXPECT_EQ(view_->menu, DiscoBrowserView::Menu::Root);
}

TEST_F(DiscoBrowserTest, SearchResultsOpenAPageOfTheirOwn) {
    browser_->openRoot();
    open(u"localhost", u"localhost", {}, {u"jabber:iq:search"}, {});
    click(u"@Search");
    EXPECT_EQ(connection_.requests.back(), String(u"searchForm localhost"));
    // Fills the field that the legacy nick element was turned into and then submits.
    view_->fill = [](DataForm& form) {
        form.findField(u"nick")->control.text = u"bob";
        return 1;
    };
    browser_->onSearchForm(u"localhost", XmlDocument(String(u"<query xmlns='jabber:iq:search'>"
                                                           u"<instructions>Find</instructions><nick/></query>")));
    EXPECT_EQ(view_->formCaptions.back(), String(u"Search (localhost)"));
    // The payload carries the filled field alone; the instructions are not sent back.
    EXPECT_EQ(connection_.requests.back(), String(u"search localhost <nick>bob</nick>"));
    ASSERT_TRUE(browser_->waiting());

    browser_->onSearchResult(
        u"localhost",
        XmlDocument(String(u"<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'>"
                           u"<reported><field var='jid'/><field var='nick'/></reported>"
                           u"<item><field var='jid'><value>bob@localhost</value></field>"
                           u"<field var='first'><value>Bob</value></field><field var='nick'><value>bobby</value>"
                           u"</field><field var='email'><value/></field></item>"
                           u"<item><field var='nick'><value>no jid</value></field></item></x></query>")));
    EXPECT_FALSE(browser_->waiting());
    EXPECT_EQ(view_->title, String(u"Search results (localhost)"));
    // The brackets hold first name and nick. The empty email is skipped without leaving a comma,
    // and the second item is dropped because it has no JID. The first name is shown although the
    // reported fields do not list it.
    EXPECT_EQ(view_->rows, (std::vector<String>{u"bob@localhost (Bob, bobby)"}));
    EXPECT_TRUE(view_->backEnabled);

    // Legacy results, and a result with nothing but its JID.
    EXPECT_EQ(searchResultRows(XmlDocument(String(
                  u"<query xmlns='jabber:iq:search'><item jid='carol@localhost'><first>Carol</first><last/>"
                  u"<nick>c</nick><email>c@x</email><extra>e</extra></item><item jid='dave@localhost'/></query>"))),
              (Vector<DiscoItem>{DiscoItem(u"carol@localhost", u"carol@localhost (Carol, c, c@x)", String()),
                                 DiscoItem(u"dave@localhost", u"dave@localhost", String())}));
}

// A search that finds nobody (no results, or none with a JID) says so in a row that leads nowhere.
TEST_F(DiscoBrowserTest, ASearchThatFindsNobodySaysSo) {
    for (const char16_t* answer :
         {u"<query xmlns='jabber:iq:search'/>",
          u"<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'>"
          u"<reported><field var='jid'/></reported>"
          u"<item><field var='nick'><value>no jid</value></field></item></x></query>"}) {
        SCOPED_TRACE(String(answer).toUtf8());
        // Both rounds use one browser, so each begins again from the root page.
        browser_->openRoot();
        open(u"localhost", u"localhost", {}, {u"jabber:iq:search"}, {});
        click(u"@Search");
        view_->fill = [](DataForm&) { return 1; };
        browser_->onSearchForm(u"localhost",
                               XmlDocument(String(u"<query xmlns='jabber:iq:search'><nick/></query>")));
        ASSERT_TRUE(browser_->waiting());

        browser_->onSearchResult(u"localhost", XmlDocument(String(answer)));

        EXPECT_FALSE(browser_->waiting());
        EXPECT_EQ(view_->title, String(u"Search results (localhost)"));
        EXPECT_EQ(view_->rows, (std::vector<String>{u"Nothing was found"}));
        // Requests pile up over the rounds, so the click is judged by the count not changing.
        const std::size_t requests = connection_.requests.size();
        click(u"Nothing was found");
        EXPECT_EQ(connection_.requests.size(), requests);
        EXPECT_FALSE(browser_->waiting());
    }
}

TEST_F(DiscoBrowserTest, ErrorsShowTheServersTextAndEndTheWait) {
    browser_->openRoot();
    // The features give an "@Register" row even though the page has no items.
    open(u"localhost", u"localhost", {}, {u"jabber:iq:register"}, {});
    click(u"@Register");
    EXPECT_EQ(connection_.requests.back(), String(u"registerForm localhost"));
    browser_->onError(u"localhost",
                      XmlDocument(String(u"<error type='cancel'><conflict xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
                                         u"<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>Taken here</text>"
                                         u"</error>")));
    EXPECT_FALSE(browser_->waiting());
    ASSERT_EQ(view_->boxes.size(), 1U);
    // The box must hold the text sent by the server, and the word "already" must not appear beside
    // it.
    EXPECT_TRUE(view_->boxes[0].startsWith(u"Error: ")) << view_->boxes[0].toUtf8();
    EXPECT_GE(view_->boxes[0].indexOf(u"Taken here"), 0) << view_->boxes[0].toUtf8();
    EXPECT_LT(view_->boxes[0].indexOf(u"already"), 0) << view_->boxes[0].toUtf8();

    // A registration accepted is reported with the JID that accepted it as the title.
    click(u"@Register");
    // An error leaves the page in place, so "@Register" could be clicked again just before this.
    browser_->onRegisterSuccess(u"localhost");
    EXPECT_EQ(view_->boxes.back(), String(u"localhost: Registration success"));

    // Closing stops the wait, hides the window and raises the main window.
    click(u"@Register");
    browser_->onDiscoClosed();
    EXPECT_FALSE(browser_->waiting());
    EXPECT_FALSE(view_->visible);
    EXPECT_EQ(host_.raised, 1);
}

}  // namespace
