// The main window with its controller on a private X server managed by openbox: closing, the tray icon,
// the window stacks, the window's shape and its two faces, and quitting with chat windows in a stack.
#include "support/FakeNotificationArea.h"
#include "support/PointerInput.h"
#include "support/QtWait.h"
#include "support/Screenshots.h"
#include "support/ServerPixels.h"
#include "support/X11Properties.h"

#include "ui/views/ChatPage.h"
#include "ui/views/ChatView.h"
#include "ui/views/ContactItem.h"
#include "ui/views/ContactList.h"
#include "ui/views/MainWindow.h"
#include "ui/views/ProgramViewFactory.h"

#include "data/TempDataFolder.h"

#include "app/CallQueue.h"
#include "app/DataFolderPreparation.h"
#include "app/MainForm.h"
#include "app/StatusPanelView.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/TrayIcon.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/CommonTimerRegistry.h"
#include "ui/toolkit/QtTimerSource.h"
#include "ui/toolkit/WindowStack.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

using namespace quorvalen;
using testsupport::waitFor;

namespace {

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        // The built-in avatars the contact rows show.
        ASSERT_EQ(writeDefaultImages(), 0);
        settings.mainWindowRect = WindowRect{100, 100, 360, 550};
        MainFormServices s;
        s.queue = &queue;
        s.timers = &timers;
        s.settings = &settings;
        s.loadTables = [] {
            loadImageTable();
            selectLanguage(u"en");
        };
        s.langString = getLangString;
        s.makeMainWindow = [this](MainWindowListener& listener,
                                  LoginPanelListener& panel) -> std::unique_ptr<MainWindowView> {
            views.setLoginPanelListener(&panel);
            views.setTimers(&timers);
            auto made = std::make_unique<MainWindow>(listener, views);
            window = made.get();
            return made;
        };
        s.makeChatWindow = [this](const RosterElementContainer& contact, ChatViewListener& listener) {
            return views.createChatWindow(contact, listener);
        };
        services = s;
    }

    void TearDown() override {
        form.reset();
        for (WindowStack* stack : WindowStack::all()) {
            WindowStack::destroy(stack);
        }
        member.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void showForm() {
        form = std::make_unique<MainForm>(services);
        ASSERT_TRUE(form->hasMainWindow());
        form->showMainWindow();
        ASSERT_TRUE(waitFor([this] { return window->isVisible() && window->windowHandle()->isExposed(); }));
    }

    /// The status panel as signed in and online, as the online face shows it (this test has no connection to
    /// make the controller say so).
    void showSignedIn() {
        StatusPanelState state;
        state.name = u"Alice Liddell";
        state.statusText = u"Online";
        state.icon = 5005;
        state.menuEnabled = true;
        state.editable = true;
        window->statusPanel()->setState(state);
    }

    /// The window's contact list with a few contacts: two online, one away with a status text.
    ContactList* fillContactList() {
        auto* list = dynamic_cast<ContactList*>(window->contactListView());
        if (list == nullptr) {
            return nullptr;
        }
        struct Row {
            const char16_t* name;
            int show;
            const char16_t* status;
            bool voice;
        };
        for (const Row& r : {Row{u"Bob Smith", 1, u"at home", true}, Row{u"Carol", 3, u"back at four", false},
                             Row{u"Dave", 1, u"", true}}) {
            RosterElementContainer contact(new RosterElement(static_cast<int>(contacts.size())));
            contact->name = String(r.name);
            contact->jid = contact->name.toLowerCase() + String(u"@example.org");
            contact->fullJid = contact->jid;
            contact->show = r.show;
            contact->statusText = String(r.status);
            contact->voice = r.voice;
            list->addContact(contact.get(), false);
            contacts.push_back(contact);
        }
        list->refill();
        return list;
    }

    TempDataFolder folder{{"images", "config"}};
    std::vector<RosterElementContainer> contacts;
    CallQueue queue;
    CommonTimerRegistry timers{std::make_unique<QtTimerSource>()};
    Settings settings;
    /// The program's own views, so the pictures show the window as users see it.
    ProgramViewFactory views{ServiceEndpoints{}};
    MainFormServices services;
    MainWindow* window = nullptr;
    std::unique_ptr<MainForm> form;
    std::unique_ptr<QWidget> member;
};

TEST_F(MainWindowTest, CloseHidesItAndATrayClickShowsItWithItsMinimisedStack) {
    testsupport::FakeNotificationArea area;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    // Seen on the screen: mapped by the window manager (a minimised window is unmapped by it).
    const auto viewable = [connection](QWidget* w) {
        return w->isVisible() && !w->isMinimized() &&
               testsupport::isViewable(connection, static_cast<xcb_window_t>(w->winId()));
    };
    showForm();
    EXPECT_EQ(window->objectName(), QStringLiteral("QuorvalenMainWindow"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Quorvalen"));
    EXPECT_EQ(window->minimumSize(), QSize(230, 420));
    ASSERT_TRUE(window->isTrayIconShown());
    EXPECT_EQ(trayIcon()->toolTip(), QStringLiteral("Quorvalen"));

    member = std::make_unique<QWidget>();
    member->resize(260, 120);
    member->move(420, 100);
    WindowStack* stack = WindowStack::create(member.get());
    member->show();
    ASSERT_TRUE(waitFor([&] { return stack->window()->isVisible(); }));
    stack->window()->showMinimized();
    const auto stackId = static_cast<xcb_window_t>(stack->window()->winId());
    const xcb_atom_t hidden = testsupport::internAtom(connection, "_NET_WM_STATE_HIDDEN");
    ASSERT_TRUE(waitFor([&] {
        const std::vector<uint32_t> state = testsupport::listProperty(connection, stackId, "_NET_WM_STATE");
        return !testsupport::isViewable(connection, stackId) &&
               std::find(state.begin(), state.end(), hidden) != state.end();
    }));
    // Qt must have read the window manager's word before the window is restored, or that late word would
    // minimise it again.
    QGuiApplication::sync();
    QCoreApplication::processEvents();

    window->close();
    ASSERT_TRUE(waitFor([&] { return !window->isVisible() && !viewable(window); }));
    EXPECT_TRUE(form->hasMainWindow());

    emit trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(waitFor([&] { return viewable(window); }));
    EXPECT_TRUE(waitFor([&] { return viewable(stack->window()); }))
        << "minimised " << stack->window()->isMinimized() << " visible " << stack->window()->isVisible()
        << " mapped " << testsupport::isViewable(connection, static_cast<xcb_window_t>(stack->window()->winId()));
    xcb_disconnect(connection);
}

TEST_F(MainWindowTest, CloseMinimisesItWithoutANotificationArea) {
    // A notification area of an earlier test is gone once Qt has seen its window destroyed.
    ASSERT_TRUE(waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    showForm();
    ASSERT_FALSE(window->isTrayIconShown());
    window->close();
    EXPECT_TRUE(waitFor([&] { return window->isMinimized(); }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, TheWindowIsCutToTheCaptionsRoundedCornersAndShowsBothFaces) {
    showForm();
    ASSERT_EQ(window->size(), QSize(260, 450));
    const QImage loggedOff = testsupport::saveScreenshot(window, QStringLiteral("main_window_logged_off"));
    ASSERT_FALSE(loggedOff.isNull());
    ASSERT_EQ(loggedOff.size(), QSize(260, 450));

    // What lies behind the window: the screen just left of it.
    const QImage behind = window->screen()->grabWindow(0, 80, 100, 10, 10).toImage();
    const QRgb background = behind.pixel(5, 0);
    EXPECT_EQ(loggedOff.pixel(0, 0), background) << "top-left corner cut out";
    EXPECT_EQ(loggedOff.pixel(259, 0), background) << "top-right corner cut out";
    EXPECT_NE(loggedOff.pixel(130, 12), background) << "the caption";
    EXPECT_EQ(qRed(loggedOff.pixel(0, 449)), 0x96) << "the frame's bottom-left corner is drawn";
    EXPECT_EQ(qRed(loggedOff.pixel(130, 449)), 0x96);
    EXPECT_EQ(qRed(loggedOff.pixel(259, 300)), 0x96);

    window->setFace(MainWindowView::Face::Online);
    showSignedIn();
    ASSERT_NE(fillContactList(), nullptr);
    ASSERT_TRUE(waitFor([&] { return window->lowerButtons()->isVisible(); }));
    EXPECT_EQ(window->lowerButtons()->geometry(), QRect(3, 450 - 25 - 3, 260 - 6 - 12, 25));
    EXPECT_FALSE(testsupport::saveScreenshot(window, QStringLiteral("main_window_online")).isNull());
}

}  // namespace

TEST_F(MainWindowTest, ResizingTheWindowLaysTheContactRowsOutForTheNewWidth) {
    showForm();
    window->setFace(MainWindowView::Face::Online);
    showSignedIn();
    ContactList* list = fillContactList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    int rightGap = -1;
    for (const int width : {230, 400, 260}) {
        SCOPED_TRACE(width);
        window->resize(width, 450);
        ASSERT_TRUE(waitFor([&] { return window->width() == width && list->getWidth() == list->viewport()->width(); }));
        EXPECT_EQ(list->getWidth(), list->viewport()->width());
        ASSERT_EQ(list->count(), 3);
        for (int i = 0; i < list->count(); ++i) {
            const auto* row = static_cast<const ContactItem*>(list->itemAt(i));
            const Rect& avatar = row->avatarRect();
            ASSERT_FALSE(avatar.isEmpty());
            // Whole and at the right edge: the same gap to the list's right edge at every width.
            EXPECT_LE(avatar.right, list->getWidth());
            if (rightGap < 0) {
                rightGap = list->getWidth() - avatar.right;
            }
            EXPECT_EQ(list->getWidth() - avatar.right, rightGap) << "row " << i;
        }
        if (width != 260) {
            EXPECT_FALSE(
                testsupport::saveScreenshot(window, QStringLiteral("main_window_rows_%1_wide").arg(width)).isNull());
        }
    }
}

TEST_F(MainWindowTest, AClickInAChatWindowGivesItsInputTheFocus) {
    showForm();
    RosterElementContainer contact(new RosterElement);
    contact->jid = "bob@example.org";
    contact->name = "Bob";
    contact->network = 0;
    ChatViewServices chatServices;
    chatServices.timers = &timers;
    ChatView chat(contact, nullptr, std::move(chatServices));
    chat.setGeometry(420, 100, 360, 260);
    chat.show();
    chat.activate();
    ASSERT_TRUE(waitFor([&] { return chat.isActive() && chat.windowHandle()->isExposed(); }));
    chat.page()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return chat.page()->hasFocus(); }));
    QTest::mouseClick(chat.page()->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_TRUE(waitFor([&] { return chat.inputEdit()->hasFocus(); }));
}

// The window manager sizes the main window (xdotool as a user would, then a maximise): every part is laid out
// for the new size, with the contact rows' avatars at the list's right edge and the frame drawn at the
// window's, nothing of what lies behind showing through.
TEST_F(MainWindowTest, AResizeByTheWindowManagerLaysTheWholeWindowOut) {
    showForm();
    window->setFace(MainWindowView::Face::Online);
    showSignedIn();
    ContactList* list = fillContactList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(waitFor([&] { return list->isVisible(); }));
    const auto laidOutFor = [&](QSize size) {
        if (window->size() != size || list->getWidth() != list->viewport()->width() ||
            window->lowerButtons()->geometry().bottom() != size.height() - 4) {
            return false;
        }
        for (int i = 0; i < list->count(); ++i) {
            const Rect& avatar = static_cast<const ContactItem*>(list->itemAt(i))->avatarRect();
            if (avatar.isEmpty() || avatar.right > list->getWidth() || avatar.right < list->getWidth() - 12) {
                return false;
            }
        }
        return true;
    };
    ASSERT_TRUE(testsupport::askWindowSize(*window, QSize(320, 520)));
    EXPECT_TRUE(waitFor([&] { return laidOutFor(QSize(320, 520)); }));
    QImage resized;
    EXPECT_TRUE(waitFor([&] {
        resized =
            testsupport::saveScreenshot(window, QStringLiteral("main_window_resized_by_the_window_manager"));
        return resized.size() == QSize(320, 520) && qRed(resized.pixel(319, 300)) == 0x96 &&
               qRed(resized.pixel(160, 519)) == 0x96;
    }));

    window->showMaximized();
    const QSize work = window->screen()->availableGeometry().size();
    EXPECT_TRUE(waitFor([&] { return window->isMaximized() && laidOutFor(work); }));
    window->showNormal();
    EXPECT_TRUE(waitFor([&] { return !window->isMaximized() && laidOutFor(QSize(320, 520)); }));
}

// Quitting with chat windows docked in one stack. As each window goes, the focus and the stack's active
// member move among the others, whose activation then changes while the controller is being taken down:
// the program must end cleanly whatever order the windows go in. That order follows the elements' addresses
// (the map of windows is keyed by them), so every way of placing three elements, taken by address, in the
// stack is tried, with the focus in the bottom window as the last one opened leaves it.
TEST_F(MainWindowTest, QuittingWithChatsInAStackTakesThemDownInAnyOrder) {
    std::array<int, 3> places{0, 1, 2};  // the stack place of the lowest address, the middle one, the highest
    bool pictured = false;
    do {
        SCOPED_TRACE(::testing::Message() << "places by address " << places[0] << places[1] << places[2]);
        showForm();
        std::vector<RosterElement*> byAddress;
        for (const char16_t* name : {u"Bob", u"Carol", u"Dave"}) {
            RosterElement* contact =
                form->findOrCreateContact(String(name).toLowerCase() + String(u"@example.org"));
            contact->name = String(name);
            contact->show = 1;
            byAddress.push_back(contact);
        }
        std::sort(byAddress.begin(), byAddress.end(), std::less<>());
        std::vector<RosterElement*> byPlace(3);
        for (std::size_t i = 0; i < 3; ++i) {
            byPlace[static_cast<std::size_t>(places[i])] = byAddress[i];
        }
        for (RosterElement* contact : byPlace) {
            form->chats().showChatView(contact, true);
        }
        auto* bottom = dynamic_cast<ChatView*>(form->chats().findChatView(byPlace[2]));
        ASSERT_NE(bottom, nullptr);
        WindowStack* stack = WindowStack::find(bottom);
        ASSERT_NE(stack, nullptr);
        ASSERT_EQ(WindowStack::all().size(), 1u);
        ASSERT_EQ(stack->members().size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(stack->members()[i], dynamic_cast<QWidget*>(form->chats().findChatView(byPlace[i])));
        }
        ASSERT_TRUE(waitFor([&] {
            return bottom->isActive() && bottom->inputEdit()->hasFocus() &&
                   stack->window()->isActiveWindow() && stack->window()->windowHandle()->isExposed();
        }));
        if (!pictured) {
            const QImage picture = testsupport::saveScreenshot(
                stack->window(), QStringLiteral("chat_stack_of_three_before_quit"));
            EXPECT_FALSE(picture.isNull());
            pictured = true;
        }

        form.reset();
        EXPECT_TRUE(WindowStack::all().empty());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* left : QApplication::topLevelWidgets()) {
            EXPECT_EQ(dynamic_cast<ChatView*>(left), nullptr) << "a chat window outlived its controller";
        }
    } while (std::next_permutation(places.begin(), places.end()));
}
