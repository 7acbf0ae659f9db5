/*
 * Loads endpoints.txt from a temporary configuration folder and checks which of its lines replace
 * built-in endpoint values.
 */
#include "support/StringPrinter.h"

#include "app/ServiceEndpoints.h"
#include "data/TempConfigFolder.h"

#include <gtest/gtest.h>

using namespace quorvalen;

namespace {

TEST(ServiceEndpointsTest, FileOverridesKnownKeysOnly) {
    TempConfigFolder folder;
    EXPECT_EQ(loadServiceEndpoints(), ServiceEndpoints());  // no file: the built-in values
    folder.write("endpoints.txt",
                 "serviceDomain=localhost\r\n"
                 "stunHost = 127.0.0.1 \r\n"
                 "stunPort=3479\r\n"
                 "turnPort= \r\n"
                 "botJid=\r\n"
                 "no equals sign\r\n"
                 "unknownKey=x\r\n"
                 "=value\r\n");
    const ServiceEndpoints endpoints = loadServiceEndpoints();
    EXPECT_EQ(endpoints.serviceDomain, String(u"localhost"));
    EXPECT_EQ(endpoints.stunHost, String(u"127.0.0.1"));
    EXPECT_EQ(endpoints.botJid, ServiceEndpoints().botJid);  // blank keeps the default
    EXPECT_EQ(endpoints.turnHost, ServiceEndpoints().turnHost);
    EXPECT_EQ(endpoints.stunPort, String(u"3479"));
    // The file gives a lone space here, which counts as blank, so the built-in port stands.
    EXPECT_EQ(endpoints.turnPort, String(u"19222"));
}

}  // namespace
