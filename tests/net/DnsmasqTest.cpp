/*
 * Resolves SRV names with ZConnection against a real dnsmasq process on loopback, once for a
 * configured record and once for an unknown name.
 */
#include "support/TestSupport.h"

#include "net/ZConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

const std::string kName = "_xmpp-client._tcp.quorvalen.test";

}  // namespace

TEST(Dnsmasq, ReturnsHostAndPortOfTheRecord) {
    testsupport::TempDir dir;
    int port = testsupport::freeUdpPort();
    testsupport::TestProcess dnsmasq;
    // The --srv-host fields after the name are target, port, priority and weight. With --local,
    // dnsmasq answers for the domain from its own data and forwards nothing.
    ASSERT_TRUE(dnsmasq.start(
        {"dnsmasq", "--keep-in-foreground", "--no-daemon", "--conf-file=/dev/null",
         "--port=" + std::to_string(port), "--listen-address=127.0.0.1", "--bind-interfaces", "--no-resolv",
         "--no-hosts", "--local=/quorvalen.test/", "--pid-file=" + dir.file("dnsmasq.pid"),
         "--log-facility=-", "--srv-host=" + kName + ",xmpp.quorvalen.test,5222,0,5"},
        dir.file("dnsmasq.log")))
        << dnsmasq.failure();
    // A launched process may not be listening yet, so the query waits for the start-up log line.
    ASSERT_TRUE(testsupport::waitForOutput(dnsmasq, "started", std::chrono::seconds(10)))
        << dnsmasq.failure();

    ZConnection connection(false);
    connection.SetDnsServer("127.0.0.1", std::to_string(port).c_str());
    ZString host;
    ZString hostPort;
    ASSERT_EQ(connection.ResolvSRV(kName.c_str(), &host, &hostPort), 0) << dnsmasq.log();
    EXPECT_STREQ(host.c_str(), "xmpp.quorvalen.test");
    EXPECT_STREQ(hostPort.c_str(), "5222");

    auto start = std::chrono::steady_clock::now();
    // The 3 is the DNS code NXDOMAIN, a real answer and not a time-out.
    EXPECT_EQ(connection.ResolvSRV("_xmpp-client._tcp.nobody.quorvalen.test", &host, &hostPort), 3);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
}
