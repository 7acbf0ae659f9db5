/*
 * Three threads log through one connection while a fourth keeps restarting it, and a local UDP
 * listener checks that each datagram received holds exactly one line.
 */
#include "support/UdpTestPeer.h"

#include "net/ZConnection.h"
#include "net/ZLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Restarting the context (each relay probe does) while other threads log must neither lose the socket
// under a sender nor mix two lines into one datagram.
TEST(ZLoggerThreads, RestartWhileOtherThreadsLog) {
    UdpTestPeer listener;
    std::string port = std::to_string(listener.port());
    ZConnection connection(true, "127.0.0.1", port.c_str());
    connection.Start();

    std::atomic<bool> stop{false};
    std::thread restarter([&] {
        while (!stop) {
            connection.Start();
            quorvalen::setLogContext(u"user", u"a");
        }
    });
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t) {
        loggers.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                ZLog(&connection, "thread %d line %d\n", t, i);
            }
        });
    }
    int received = 0;
    for (;;) {
        // Reading begins while the senders still run, and an empty result ends it. UDP may drop
        // datagrams, so no exact count is expected.
        std::string datagram = listener.receive(500);
        if (datagram.empty()) {
            break;
        }
        ++received;
        EXPECT_EQ(datagram.rfind("<135> [vandrel-win32] [", 0), 0u) << datagram;
        // A second line merged in would put the first newline before the last byte.
        EXPECT_EQ(datagram.find('\n'), datagram.size() - 1) << datagram;
    }
    for (std::thread& logger : loggers) {
        logger.join();
    }
    // Set only after the senders finish, so restarts can continue through the last ZLog; unset,
    // the join below would never return.
    stop = true;
    restarter.join();
    EXPECT_GT(received, 0);
}
