// Window tests that need a real X server (run under tests/support/with-xvfb).
#include "support/FakeNotificationArea.h"
#include "support/QtTestSupport.h"
#include "support/QtWait.h"

#include "platform/TrayIcon.h"
#include "platform/WindowHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QWidget>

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

    // A window the question names does not obscure (a stack dragged over another, which it may dock under);
    // the others above still do.
    above.raise();
    settle();
    EXPECT_FALSE(isWidgetAreaUnobscured(&below));
    EXPECT_TRUE(isWidgetAreaUnobscured(&below, &above));
    apart.move(150, 0);
    apart.raise();
    settle();
    EXPECT_FALSE(isWidgetAreaUnobscured(&below, &above));
    apart.move(600, 600);
    below.raise();
    settle();

    // A child widget answers for its window.
    auto* child = new QWidget(&above);
    child->setGeometry(0, 0, 10, 10);
    child->show();
    EXPECT_FALSE(isWindowUnobscured(child));
}

TEST(X11WindowTest, TrayIconIsAddedOnceThenModifiedAndAddedAgainAfterRemoval) {
    testsupport::FakeNotificationArea area;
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

TEST(X11WindowTest, TrayIconDocksWhenTheNotificationAreaStartsAfterIt) {
    // No area yet (one of an earlier test may still be going away).
    ASSERT_TRUE(testsupport::waitFor([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }));
    QWidget window;
    setTrayIcon(&window, String(u"online"), solidIcon(qRgb(255, 0, 0)));
    ASSERT_NE(trayIcon(), nullptr);
    EXPECT_FALSE(isTrayIconPresent());

    // The panel starts later, as a desktop's panel may after the program that autostarts: the icon docks
    // without another change of status.
    testsupport::FakeNotificationArea area;
    EXPECT_TRUE(testsupport::waitFor([&] { return area.dockRequests() > 0; }))
        << "the icon never asked the new area to dock it";
    EXPECT_TRUE(isTrayIconPresent());
    setTrayIcon(&window, String(), QIcon());
}

}  // namespace
