// Without an X server the idle time counts from the last input event the application received.
#include "support/QtWait.h"

#include "platform/UserIdleTime.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

TEST(UserIdleTimeOffscreenTest, TheApplicationsOwnInputResetsTheCount) {
    UserIdleTime idle;
    EXPECT_FALSE(idle.usesServer());
    ASSERT_TRUE(testsupport::waitFor([&] { return idle.idleTime() >= 300ms; }, 10s));
    QWidget target;
    QApplication::processEvents();
    EXPECT_GE(idle.idleTime(), 300ms);  // painting and other events are not input
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&target, &press);
    EXPECT_LT(idle.idleTime(), 300ms);
}

}  // namespace
