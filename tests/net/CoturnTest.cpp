/*
 * Starts a real coturn server on loopback, binds a UDPSTUNSocket through it and compares the
 * public address learned from the server with the socket's local one.
 */
#include "support/CoturnServer.h"
#include "support/TestSupport.h"

#include "net/UDPSTUNSocket.h"
#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <string>

// coturn speaks classic STUN: an unscrambled Binding Request gets MAPPED-, SOURCE- and CHANGED-ADDRESS.
TEST(Coturn, PlainBindingMapsToTheSocketsOwnAddress) {
    testsupport::TempDir dir;
    std::string port = std::to_string(testsupport::freeUdpPort());
    testsupport::TestProcess server;
    ASSERT_TRUE(testsupport::startCoturn(server, dir, "127.0.0.1", std::stoi(port))) << server.failure();

    ZConnection connection(false);
    UDPSTUNSocket socket(&connection);
    socket.SetScrambling(false);
    ASSERT_EQ(socket.STUNBind("127.0.0.1", port.c_str()), 1) << server.log();
    ZString address;
    ZString publicPort;
    ZString localAddress;
    ZString localPort;
    socket.GetPublicAddress(&address, &publicPort);
    socket.GetLocalSocketAddress(&localAddress, &localPort);
    EXPECT_STREQ(address.c_str(), "127.0.0.1");
    // No NAT stands between them on loopback, so the port the server sees must be the socket's
    // own.
    EXPECT_STREQ(publicPort.c_str(), localPort.c_str());
}
