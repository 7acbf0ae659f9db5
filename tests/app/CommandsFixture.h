#pragma once

#include "app/OwnStatusFixture.h"

#include "app/ButtonRowsView.h"
#include "app/ToastStackView.h"

#include <functional>
#include <string>
#include <vector>

/// Records what the commands do as lines: hooks as "<hook> <argument>", connection requests as "<request>
/// <arguments>"; everything in one log, in order.
using CommandLog = std::vector<std::string>;

/// Button rows that keep what the controller gave them and answer menus as the test scripted.
class RecordingButtonRows : public quorvalen::ButtonRowsView {
public:
    void setListener(quorvalen::ButtonRowsListener* l) override { listener = l; }
    void setUpperButtons(const quorvalen::Vector<quorvalen::Button>& buttons) override { upper = buttons; }
    void setLowerButtons(const quorvalen::Vector<quorvalen::Button>& buttons) override { lower = buttons; }
    int showMenu(const quorvalen::Vector<quorvalen::MenuItem>& items, int x, int y, bool ownerDraw,
                 int alignFlags) override {
        menu = items;
        // Replaced on each call, so only the latest menu can be checked. The flag is stored as 1
        // or 0 to fit the int vector: a menu at 10, 20 that is owner-drawn with flags 8 gives {10,
        // 20, 1, 8}.
        menuAt = {x, y, ownerDraw ? 1 : 0, alignFlags};
        return menuAnswer;
    }
    // The panel is ignored and the offset is fixed, so a test can tell converted coordinates from
    // panel ones without a real window.
    quorvalen::Rect screenRectOf(quorvalen::ButtonsPanel*, const quorvalen::Rect& rect) const override {
        return rect.moved(1000, 500);
    }

    quorvalen::ButtonRowsListener* listener = nullptr;
    quorvalen::Vector<quorvalen::Button> upper;
    quorvalen::Vector<quorvalen::Button> lower;
    quorvalen::Vector<quorvalen::MenuItem> menu;
    /// x, y, owner-drawn, alignment flags of the last menu.
    std::vector<int> menuAt;
    // Returned for every menu until the test changes it, so a test that opens two menus with
    // different choices must set it in between.
    int menuAnswer = 0;
};

/// A window with the status panel and recording button rows.
class CommandWindow : public StatusWindow {
public:
    quorvalen::ButtonRowsView* buttonRows() const override { return &rows; }
    // Only sets the flag. The window object stays alive, so a test can still read it and its rows
    // after the controller has asked for destruction.
    void destroyWindow() override { destroyed = true; }
    // Mutable because buttonRows() is const yet hands out a pointer through which the controller
    // changes the rows.
    mutable RecordingButtonRows rows;
    bool destroyed = false;
};

/// A toast stack that records the removals the controller asks for.
class RecordingToasts : public quorvalen::ToastStackView {
public:
    explicit RecordingToasts(CommandLog& log) : log_(log) {}
    // Additions and closeAt leave no line in the log; only the two removal calls do.
    void addChat(const quorvalen::RosterElementContainer&, const quorvalen::String&) override {}
    void addGroupChat(const quorvalen::RosterElementContainer&, const quorvalen::RosterElementContainer&,
                      const quorvalen::String&, const quorvalen::String&) override {}
    void addCall(const quorvalen::RosterElementContainer&) override {}
    void addVideoCall(const quorvalen::RosterElementContainer&) override {}
    void closeAt(int) override {}
    // Reads the jid straight away, so the contact must not be null.
    void removeForContact(const quorvalen::RosterElement* contact) override {
        log_.push_back("toasts removed " + contact->jid.toUtf8());
    }
    void removeAll() override { log_.push_back("toasts cleared"); }
    // Stays 0 whatever was added, so the controller sees an empty stack throughout.
    int shownCount() const override { return 0; }

private:
    CommandLog& log_;
};

/// A connection that also records the commands' requests.
class CommandConnection : public StatusConnection {
public:
    explicit CommandConnection(CommandLog& log) : log_(log) {}
    void setPhotoHash(const quorvalen::String& hash) override { note("photo hash " + hash.toUtf8()); }
    bool addContact(const quorvalen::String& jid) override { return note("add " + jid.toUtf8()); }
    bool updateContact(const quorvalen::String& jid, const quorvalen::String& name,
                       const quorvalen::String& group) override {
        return note("update " + jid.toUtf8() + " '" + name.toUtf8() + "' '" + group.toUtf8() + "'");
    }
    bool removeContact(const quorvalen::String& jid) override { return note("remove " + jid.toUtf8()); }
    bool allowAndRequestSubscription(const quorvalen::String& jid) override {
        return note("allow and request " + jid.toUtf8());
    }
    bool denySubscription(const quorvalen::String& jid) override { return note("deny " + jid.toUtf8()); }
    bool requestRegisterForm(const quorvalen::String& jid) override {
        return note("register form " + jid.toUtf8());
    }
    // The role is logged as its plain number, and the last string is dropped, so a test can't
    // check it through the log. setRoomAffiliation does the same.
    bool setRoomRole(const quorvalen::String& occupant, int role, const quorvalen::String&) override {
        return note("role " + occupant.toUtf8() + " " + std::to_string(role));
    }
    bool setRoomAffiliation(const quorvalen::String& room, const quorvalen::String& jid, int affiliation,
                            const quorvalen::String&) override {
        return note("affiliation " + room.toUtf8() + " " + jid.toUtf8() + " " + std::to_string(affiliation));
    }
    bool requestRoomAffiliationList(const quorvalen::String& room, int affiliation) override {
        return note("list " + room.toUtf8() + " " + std::to_string(affiliation));
    }
    bool sendServiceCommand(const quorvalen::String& jid, const quorvalen::String& body) override {
        return note("command " + jid.toUtf8() + " " + body.toUtf8());
    }

private:
    // Answers true for every request, so the commands follow their success path. A test of a
    // refused request needs an override that returns false.
    bool note(const std::string& line) {
        log_.push_back(line);
        return true;
    }
    CommandLog& log_;
};

/// The controller with a recording window, rows, toasts and connection, every command hook recording
/// into the log, signed in on a Jabber account as alice@example.test.
class CommandsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        settings.account = u"Jabber";
        settings.username = u"alice@example.test";
        quorvalen::MainFormServices s;
        s.queue = &queue;
        s.timers = &registry;
        s.settings = &settings;
        // Only the two numbers below have texts of their own; every other string comes back as
        // "?", so a test that expects a different label must replace this in adjustServices.
        s.langString = [](int n) {
            return n == 155 ? quorvalen::String(u"Sort by name")
                            : n == 152 ? quorvalen::String(u"Show offline") : quorvalen::String(u"?");
        };
        // Ownership goes to the caller, while the raw pointer kept in window lets tests inspect
        // it. That pointer is valid only as long as the owner keeps the window.
        s.makeMainWindow = [this](quorvalen::MainWindowListener&, quorvalen::LoginPanelListener&) {
            auto w = std::make_unique<CommandWindow>();
            window = w.get();
            return std::unique_ptr<quorvalen::MainWindowView>(std::move(w));
        };
        s.makeToastStack = [this](quorvalen::NotificationStackListener& listener) {
            toastListener = &listener;
            return std::unique_ptr<quorvalen::ToastStackView>(std::make_unique<RecordingToasts>(log));
        };
        s.connector = &connector;
        // A constant clock keeps results that depend on the time the same on every run.
        s.localTime = [] { return std::int64_t{1'800'000'000}; };
        // Counted in saves rather than logged. The counter isn't reset at the end of SetUp, so
        // tests should compare it with its earlier value if signing in may have saved.
        s.saveSettings = [this] {
            ++saves;
            return 0;
        };
        // Runs after the defaults are set and before the form exists, so an override can replace
        // any of them but must not use form.
        adjustServices(s);
        form = std::make_unique<quorvalen::MainForm>(s);
        // The hooks belong to the form, so they can only be set once it is made, and they must be
        // in place before the sign-in below, which may already call them.
        recordHooks();
        form->connectionControl().startConnection();
        form->connectionControl().rpcOnXmppOpenConnection();
        form->connectionControl().rpcOnXmppConnect();
        form->connectionControl().rpcOnXmppReady();
        // Drops the lines that signing in produced, so a test's log starts with its own first
        // command. Only the log is reset; the other fields keep what signing in left in them.
        log.clear();
    }

    /// Lets a test's fixture add services before the controller is made.
    virtual void adjustServices(quorvalen::MainFormServices& services) { (void)services; }

    /// Every hook records its call; the answers are the fixture's fields.
    void recordHooks() {
        using quorvalen::RosterElement;
        using quorvalen::String;
        quorvalen::CommandHooks& h = form->commandHooks();
        // Makes a hook that logs its name and the contact's jid. The inner lambda copies this and
        // the name pointer, so it outlives this function; the name must be a string literal, or
        // the pointer would dangle.
        const auto contactHook = [this](const char* name) {
            return [this, name](RosterElement* c) { log.push_back(std::string(name) + " " + c->jid.toUtf8()); };
        };
        const auto plainHook = [this](const char* name) { return [this, name] { log.push_back(name); }; };
        h.showChatView = [this](RosterElement* c, bool activate) {
            log.push_back("chat " + c->jid.toUtf8() + (activate ? " activated" : ""));
        };
        h.refreshContact = contactHook("refresh");
        h.clearListSelection = plainHook("selection none");
        h.renameText = [this] { return renameText; };
        h.removeFromList = contactHook("list remove");
        h.applyListOptions = plainHook("list options");
        h.setOccupantPictures = [this](bool on) { log.push_back(std::string("occupant pictures ") + (on ? "on" : "off")); };
        h.contactListVisible = [this] { return listVisible; };
        h.searchText = [this] { return searchText; };
        // Stores the text as well as logging it, so the searchText hook then answers with what the
        // controller last set.
        h.setSearchText = [this](const String& text) {
            searchText = text;
            log.push_back("search '" + text.toUtf8() + "'");
        };
        h.setListFilter = [this](const String& filter) { log.push_back("filter '" + filter.toUtf8() + "'"); };
        h.startVoiceCall = contactHook("voice call");
        h.startVideoCall = contactHook("video call");
        h.acceptCall = contactHook("accept call");
        h.endCall = contactHook("end call");
        h.toggleMute = contactHook("mute");
        h.makeCallActive = contactHook("resume");
        // Exactly one room counts as joined at a time, the one in joinedRoom.
        h.isJoinedRoom = [this](const String& jid) { return jid == joinedRoom; };
        h.editRoomTopic = contactHook("topic");
        h.changeRoomNick = contactHook("nick");
        h.notePendingMucList = [this](const String& room, int list) {
            log.push_back("pending list " + room.toUtf8() + " " + std::to_string(list));
        };
        h.joinRoomDialog = plainHook("join room");
        h.showAbout = plainHook("about");
        h.showAddFriends = [this](const String& text, quorvalen::Vector<String>& addresses) {
            log.push_back("add friends '" + text.toUtf8() + "'");
            // Filled in whatever addFriendsResult is, so a test can also check what happens to
            // entered addresses when the dialog returns another result.
            addresses = friendsEntered;
            return addFriendsResult;
        };
        h.showAddFriendsDone = [this](const quorvalen::Vector<String>& addresses) {
            log.push_back("add friends done " + std::to_string(addresses.size()));
        };
        h.showRemoveFriend = [this](const String& text) {
            log.push_back("remove friend '" + text.toUtf8() + "'");
            // Lets a test change state while the dialog is open, for example removing the contact
            // being asked about. It runs before removeResult is read, so the callback can set the
            // answer too.
            if (duringRemoveDialog) {
                duringRemoveDialog();
            }
            return removeResult;
        };
        h.showConnectionSettings = plainHook("connection settings");
        h.openDiscoveryRoot = plainHook("discovery");
        h.openDiscoveryCredits = plainHook("credits");
        h.showDialPad = plainHook("dial pad");
        h.showWebPage = [this](const String& url, const String& title) {
            log.push_back("web " + url.toUtf8() + " '" + title.toUtf8() + "'");
        };
    }

    static quorvalen::RosterElementContainer element(const char16_t* jid, const char16_t* name) {
        quorvalen::RosterElementContainer contact(new quorvalen::RosterElement);
        contact->jid = jid;
        contact->name = name;
        return contact;
    }

    // Declared before the connection, which holds a reference to it, so it is built first and
    // destroyed last.
    CommandLog log;
    quorvalen::CallQueue queue;
    // The registry's unique_ptr owns this; the raw pointer is kept for driving timers from a test
    // and must not be deleted. It has to stay above registry, whose initialiser reads it.
    ManualTimerSource* source = new ManualTimerSource;
    quorvalen::CommonTimerRegistry registry{std::unique_ptr<quorvalen::TimerSource>(source)};
    quorvalen::Settings settings;
    CommandConnection connection{log};
    OneConnectionConnector connector{connection};
    int saves = 0;
    CommandWindow* window = nullptr;
    quorvalen::NotificationStackListener* toastListener = nullptr;
    // Declared after the queue, timers, settings and connector, to which its services point, so it
    // is destroyed before them.
    std::unique_ptr<quorvalen::MainForm> form;

    // Answers of the hooks.
    quorvalen::String renameText;
    bool listVisible = true;
    quorvalen::String searchText;
    quorvalen::String joinedRoom = u"lounge@rooms.example.test";
    int addFriendsResult = 1;
    quorvalen::Vector<quorvalen::String> friendsEntered;
    int removeResult = 1;
    std::function<void()> duringRemoveDialog;
};
