/*
 * Checks that a log line written with ZLog arrives as one syslog datagram at a UDP listener and is
 * mirrored to the debug output. The listener stands in for the log host, while a sink installed
 * for each test collects the mirrored lines in a list behind a mutex. Start has to run before
 * ZLog, and the context set with setLogContext ends up in the prefix of the datagram.
 */
#include "support/UdpTestPeer.h"

#include "base/DebugOutput.h"
#include "net/ZConnection.h"
#include "net/ZLogger.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex debugMutex;
std::vector<std::string> debugLines;

// The sink is a plain function without an object to refer to, so the lines it collects live at
// file scope.
void captureDebug(const char* text) {
    std::lock_guard<std::mutex> hold(debugMutex);
    debugLines.emplace_back(text);
}

class ZLoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDebugOutputSink(captureDebug);
        std::lock_guard<std::mutex> hold(debugMutex);
        debugLines.clear();
    }
    void TearDown() override {
        SetDebugOutputSink(nullptr);
        // The context outlasts the connection, so it is emptied here; tests that expect "[#]"
        // depend on that.
        quorvalen::setLogContext("", "");
    }
    std::vector<std::string> debug() {
        std::lock_guard<std::mutex> hold(debugMutex);
        return debugLines;
    }
    std::string portText() { return std::to_string(listener.port()); }

    UdpTestPeer listener;
};

}  // namespace

TEST_F(ZLoggerTest, LineGoesOutAsOneSyslogDatagram) {
    ZConnection connection(true, "127.0.0.1", portText().c_str());
    connection.Start();
    quorvalen::setLogContext(u"user", u"a");
    ZLog(&connection, "msg\n");
    EXPECT_EQ(listener.receive(2000), "<135> [vandrel-win32] [user#a] msg\n");
    std::vector<std::string> lines = debug();
    // The first line comes from Start, and the mirrored message has no syslog prefix.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "StartLogging()\tsyslog facility initialized!");
    EXPECT_EQ(lines[1], "msg\n");
}

TEST_F(ZLoggerTest, EmptyContextLeavesOnlyTheNumberSign) {
    ZConnection connection(true, "127.0.0.1", portText().c_str());
    connection.Start();
    ZLog(&connection, "%s=%d\n", "count", 7);
    EXPECT_EQ(listener.receive(2000), "<135> [vandrel-win32] [#] count=7\n");
}

TEST_F(ZLoggerTest, OverlongLineIsDroppedAndTheNextOneSent) {
    ZConnection connection(true, "127.0.0.1", portText().c_str());
    connection.Start();
    quorvalen::setLogContext(u"user", u"a");
    const std::string prefix = "<135> [vandrel-win32] [user#a] ";
    // The message buffer holds 1,999 characters; the datagram adds the prefix on top.
    ZLog(&connection, "%s\n", std::string(1999 - prefix.size() - 1 + 1, 'x').c_str());
    std::string fits(1999 - prefix.size() - 1, 'y');
    ZLog(&connection, "%s\n", fits.c_str());
    EXPECT_EQ(listener.receive(2000), prefix + fits + "\n");
    EXPECT_EQ(listener.receive(200), "");
    // Both lines reached the debug output whole.
    std::vector<std::string> lines = debug();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].size(), 1999 - prefix.size() + 1);
}

TEST_F(ZLoggerTest, WithoutLoggerNothingIsSentOrMirrored) {
    ZConnection connection(false, "127.0.0.1", portText().c_str());
    connection.Start();
    EXPECT_EQ(connection.GetLogger(), nullptr);
    ZLog(&connection, "msg\n");
    // A null connection is accepted and does nothing, like one without a logger.
    ZLog(nullptr, "msg\n");
    EXPECT_EQ(listener.receive(200), "");
    EXPECT_TRUE(debug().empty());
}

TEST_F(ZLoggerTest, UnresolvableHostStillMirrors) {
    ZConnection connection(true, "", portText().c_str());
    connection.Start();
    ZLog(&connection, "lost\n");
    EXPECT_EQ(listener.receive(200), "");
    std::vector<std::string> lines = debug();
    ASSERT_FALSE(lines.empty());
    // Only the last line is compared, so Start may report the failed host first.
    EXPECT_EQ(lines.back(), "lost\n");
}

// A second Start must leave a working logger, and each line must arrive once and in order.
TEST_F(ZLoggerTest, RestartKeepsSending) {
    ZConnection connection(true, "127.0.0.1", portText().c_str());
    connection.Start();
    ZLog(&connection, "one\n");
    connection.Start();
    ZLog(&connection, "two\n");
    EXPECT_EQ(listener.receive(2000), "<135> [vandrel-win32] [#] one\n");
    EXPECT_EQ(listener.receive(2000), "<135> [vandrel-win32] [#] two\n");
}
