#pragma once
// The chat windows' controller with real chat windows under openbox: the program's ChatWindows placing,
// showing and fitting them into stacks beside a stand-in of the main window, for the contacts Bob, Carol,
// Dave and Erin and the room "talk", as the contact list and incoming lines ask it to.

#include "ChatViewStackFixture.h"

#include "app/ChatFakes.h"
#include "app/ChatLines.h"
#include "app/ChatWindows.h"
#include "app/Contacts.h"
#include "app/DataFolderPreparation.h"
#include "data/AvatarStore.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "data/SkinTemplates.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"
#include "platform/QtText.h"

#include <QDir>
#include <QPalette>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quorvalen::stacktest {

class ChatStacksOnScreen : public ::testing::Test, public ChatHost, public ChatViewListener {
protected:
    void SetUp() override {
        // Another platform plugin would have no X11 window manager to move and activate windows. A
        // failed assertion here skips the test body, but TearDown still runs, so it has to cope
        // with a controller that was not made.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // Tests close their last chat and go on; Qt would otherwise ask the application to quit at
        // that moment.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        ASSERT_TRUE(QDir().mkpath(toQString(imagesFolder())));
        ASSERT_EQ(writeDefaultImages(), 0);
        skin.selectSkin(u"classic");
        texts.selectLanguage(u"en");
        work = QGuiApplication::primaryScreen()->availableGeometry();
        for (const auto& [jid, name] : {std::pair{u"bob@example.org", u"Bob"}, std::pair{u"carol@example.org", u"Carol"},
                                        std::pair{u"dave@example.org", u"Dave"}, std::pair{u"erin@example.org", u"Erin"},
                                        std::pair{u"talk@conference.example.org", u"talk"}}) {
            RosterElement* element = findOrCreateContact(jid);
            element->name = name;
            element->show = 1;
            element->notInRoster = false;
            // Both sides become String so that the text is compared; the bare pointers would
            // compare addresses. The room "talk" gets 1, the four people 0.
            element->network = String(name) == String(u"talk") ? 1 : 0;
        }
        ChatServices services;
        // Each window keeps pointers to the fixture's timers and settings, so none may outlive the
        // fixture. Saving the settings reports success without writing anything.
        services.makeWindow = [this](const RosterElementContainer& contact, ChatViewListener& listener) {
            ChatViewServices window;
            window.timers = &timers;
            window.settings = &settings;
            window.saveSettings = [] { return 0; };
            return std::make_unique<ChatView>(contact, &listener, std::move(window));
        };
        services.toasts = &toasts;
        services.settings = &settings;
        services.lines.skin = &skin;
        services.lines.smileys = &smileys;
        services.lines.avatars = &avatars;
        services.lines.texts = &texts;
        // A fixed clock gives the chat lines the same time in every run.
        services.lines.now = [] { return makeLocalTime(2026, 12, 14, 9, 5, 0); };
        chats = std::make_unique<ChatWindows>(std::move(services), *this, contacts, *this);
    }

    void TearDown() override {
        chats.reset();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        mainStandIn.reset();
        // Deletions asked for with deleteLater would stay pending with no event loop running here,
        // and reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A window where the program's main window would be, which chat windows are placed beside and never
    /// over; shown, and told to the controller as the main window's place.
    void placeMainWindow(const QRect& rect) {
        // Without a frame the frame geometry can equal the asked rectangle exactly, which the wait
        // below requires.
        mainStandIn = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        mainStandIn->setAttribute(Qt::WA_ShowWithoutActivating);
        mainStandIn->setAutoFillBackground(true);
        QPalette palette = mainStandIn->palette();
        palette.setColor(QPalette::Window, QColor(0x3a6ea5));
        mainStandIn->setPalette(palette);
        mainStandIn->setGeometry(rect);
        mainStandIn->show();
        ASSERT_TRUE(waitFor([&] {
            return mainStandIn->windowHandle()->isExposed() && mainStandIn->frameGeometry() == rect;
        }));
        mainWindow.rect = Rect::fromQRect(rect);
        mainWindow.work = Rect::fromQRect(work);
    }

    RosterElement* contact(const char16_t* jid) { return contacts.at(String(jid)).get(); }
    // Null for an address that is not among the contacts. The downcast holds because makeWindow
    // creates nothing but ChatViews.
    ChatView* view(const char16_t* jid) const {
        const auto found = contacts.find(String(jid));
        return found == contacts.end() ? nullptr : static_cast<ChatView*>(chats->findChatView(found->second.get()));
    }

    // ChatHost
    XmppConnectionPort* chatConnection() const override { return nullptr; }
    bool isSessionReady() const override { return false; }
    MainWindowView* chatMainWindow() const override { return const_cast<FakePlacedMainWindow*>(&mainWindow); }
    String ownFullName() const override { return u"Alice"; }
    RosterElement* findOrCreateContact(const String& jid) override {
        // The qualification is needed: the member of the same name hides the free function. The
        // lambda returns the address unchanged, so a resource would not be cut off.
        return quorvalen::findOrCreateContact(contacts, jid, [](const String& bare) { return bare; }, 0);
    }
    void refreshContact(RosterElement*) override {}
    void startBlinking() override {}
    void hideHoverCard() override {}

    // ChatViewListener: what the program's controller hands on.
    void onChatSend(ChatWindowView*, const String&) override {}
    void onChatClose(ChatWindowView* view) override { chats->onClose(*view); }
    void onChatActivated(ChatWindowView* view) override {
        activations.push_back(view->contact()->name.toUtf8());
        chats->onActivated(*view);
    }
    void onContactCommand(RosterElement*, int) override {}
    void onChatTypingStart(ChatWindowView*) override {}
    void onChatTypingStop(ChatWindowView*) override {}
    void onChatLinkClicked(ChatWindowView*, const String&) override {}

    SmileySetFolder folder{{":-)"}};
    SkinTemplates skin;
    SmileyTable smileys;
    AvatarStore avatars;
    LanguageTable texts;
    Settings settings;
    ContactMap contacts;
    RecordingToasts toasts;
    FakePlacedMainWindow mainWindow;
    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    QRect work;
    std::unique_ptr<QWidget> mainStandIn;
    // Declared after the services it is given pointers to, so that it is destroyed before them
    // even without TearDown.
    std::unique_ptr<ChatWindows> chats;
    /// The chats reported activated by the user, in order.
    std::vector<std::string> activations;
};

}  // namespace quorvalen::stacktest
