// Window tests that need a real X server (run under tests/support/with-xvfb).
#include "support/QtTestSupport.h"

#include "platform/TrayIcon.h"
#include "platform/WindowHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

using namespace quorvalen;

namespace {

/// Lets Qt send what it queued and handle what came back.
void settle() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST(X11WindowTest, WindowsStackedAboveObscure) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QWidget below;
    below.setGeometry(0, 0, 200, 200);
    QWidget above;
    above.setGeometry(100, 100, 200, 200);
    QWidget apart;
    apart.setGeometry(600, 600, 100, 100);
    below.show();
    above.show();
    apart.show();
    settle();

    EXPECT_FALSE(isWindowUnobscured(&below));
    EXPECT_TRUE(isWindowUnobscured(&above));
    EXPECT_TRUE(isWindowUnobscured(&apart));

    above.move(400, 400);
    settle();
    EXPECT_TRUE(isWindowUnobscured(&below));

    above.move(150, 150);
    settle();
    EXPECT_FALSE(isWindowUnobscured(&below));
    above.hide();
    settle();
    EXPECT_TRUE(isWindowUnobscured(&below));

    // Raising a window puts it above the others.
    above.show();
    settle();
    EXPECT_FALSE(isWindowUnobscured(&below));
    below.raise();
    settle();
    EXPECT_TRUE(isWindowUnobscured(&below));
    EXPECT_FALSE(isWindowUnobscured(&above));

    // A child widget answers for its window.
    auto* child = new QWidget(&above);
    child->setGeometry(0, 0, 10, 10);
    child->show();
    EXPECT_FALSE(isWindowUnobscured(child));
}

/// Claims the notification-area selection the way a desktop panel does, on a connection of its own.
class FakeNotificationArea {
public:
    FakeNotificationArea() {
        connection_ = xcb_connect(nullptr, &screenNumber_);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber_; ++i) {
            xcb_screen_next(&screens);
        }
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screens.data->root_visual, 0, nullptr);
        const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber_);
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(name.size()), name.c_str()),
            nullptr);
        if (atom != nullptr) {
            xcb_set_selection_owner(connection_, window_, atom->atom, XCB_CURRENT_TIME);
            std::free(atom);
        }
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~FakeNotificationArea() { xcb_disconnect(connection_); }

private:
    xcb_connection_t* connection_ = nullptr;
    int screenNumber_ = 0;
    xcb_window_t window_ = 0;
};

TEST(X11WindowTest, TrayIconIsAddedOnceThenModifiedAndAddedAgainAfterRemoval) {
    FakeNotificationArea area;
    ASSERT_TRUE(QSystemTrayIcon::isSystemTrayAvailable());
    QWidget window;

    setTrayIcon(&window, String(std::u16string(200, u'y')), solidIcon(qRgb(255, 0, 0)));
    QSystemTrayIcon* added = trayIcon();
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(isTrayIconPresent());
    EXPECT_TRUE(added->isVisible());
    EXPECT_EQ(added->toolTip(), QString(127, QLatin1Char('y')));

    setTrayIcon(&window, String(u"away"), solidIcon(qRgb(0, 0, 255)));
    EXPECT_EQ(trayIcon(), added);
    EXPECT_EQ(added->toolTip(), QStringLiteral("away"));
    EXPECT_TRUE(isTrayIconPresent());

    setTrayIcon(&window, String(u"ignored"), QIcon());
    EXPECT_EQ(trayIcon(), nullptr);
    EXPECT_FALSE(isTrayIconPresent());

    setTrayIcon(&window, String(u"back"), solidIcon(qRgb(0, 255, 0)));
    ASSERT_NE(trayIcon(), nullptr);
    EXPECT_TRUE(isTrayIconPresent());
    EXPECT_EQ(trayIcon()->toolTip(), QStringLiteral("back"));
}

}  // namespace
