// The user's idle time: the X server's count under Xvfb (grown while nobody types, reset by a synthetic key
// press from outside the program), and the application's own count on a platform without one.
#include "support/QtWait.h"
#include "support/TestSupport.h"

#include "platform/UserIdleTime.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

using namespace quorvalen;
using namespace std::chrono_literals;

namespace {

TEST(UserIdleTimeTest, TheServersCountGrowsAndAKeyPressFromAnotherProgramResetsIt) {
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        GTEST_SKIP() << "needs an X server";
    }
    UserIdleTime idle;
    ASSERT_TRUE(idle.usesServer());
    const auto pressKey = [] {
        return testsupport::runCommand({"xdotool", "key", "shift"}, std::chrono::milliseconds(10000)) == 0;
    };
    ASSERT_TRUE(pressKey());
    ASSERT_TRUE(testsupport::waitFor([&] { return idle.idleTime() < 1000ms; }, 10s));
    ASSERT_TRUE(testsupport::waitFor([&] { return idle.idleTime() >= 1500ms; }, 10s));
    const std::chrono::milliseconds before = idle.idleTime();
    ASSERT_TRUE(pressKey());
    EXPECT_TRUE(testsupport::waitFor([&] { return idle.idleTime() < before - 1000ms; }, 10s))
        << idle.idleTime().count() << " ms after " << before.count() << " ms";
}

}  // namespace
