#include "xmpp/DigestMd5.h"

#include <gtest/gtest.h>

namespace {

// The worked example of RFC 2831 section 4 (an IMAP login; the values do not depend on the protocol).
TEST(DigestMd5Test, ReproducesTheWorkedExampleOfTheStandard) {
    const std::string nonce = "OA6MG9tEQGm2hh";
    const std::string cnonce = "OA6MHXh6VqTrRk";
    const std::string uri = "imap/elwood.innosoft.com";
    EXPECT_EQ(quorvalen::digestMd5Response(nonce, "chris", "elwood.innosoft.com", "secret", cnonce, "auth",
                                           uri, "00000001"),
              "d388dad90d4bbd760a152321f2143af7");
    EXPECT_EQ(quorvalen::digestMd5ResponseAuth(nonce, "chris", "elwood.innosoft.com", "secret", cnonce,
                                               "auth", uri, "00000001"),
              "ea40f60335c427b5527b84dbabcdfffd");
}

}  // namespace
