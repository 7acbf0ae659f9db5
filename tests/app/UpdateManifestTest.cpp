// The signed update manifest as read before anything is downloaded, and which versions count as newer.
#include "support/StringPrinter.h"

#include "app/UpdateManifest.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

using namespace quorvalen;

namespace {

// 64 hex digits in lower case; the letters among them make the upper-case variant below a
// different string.
const std::string kDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Reads two good manifests first, then a table of bad ones. The second argument is the largest
// size accepted, 4096 here, and a refused text gives no manifest at all rather than a partly
// filled one.
TEST(UpdateManifestTest, ReadsTheVersionSizeAndDigestOrNothing) {
    const std::string good = "quorvalen-update 1\nversion 1.4.1\nsize 2048\nsha256 " + kDigest + "\n";
    const std::optional<UpdateManifest> read = parseUpdateManifest(good, 4096);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->version, String(u"1.4.1"));
    EXPECT_EQ(read->size, 2048);
    EXPECT_EQ(read->sha256, kDigest);
    // CR LF lines, an upper-case digest and a line of another name are read too.
    std::string upper = kDigest;
    for (char& c : upper) {
        // toupper is defined only for unsigned char values and EOF, hence the inner cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const auto other = parseUpdateManifest(
        "quorvalen-update 1\r\nnotes fixes\r\nversion 2\r\nsize 1\r\nsha256 " + upper + "\r\n", 4096);
    ASSERT_TRUE(other.has_value());
    // The digest was given in upper case and comes back in lower case, so callers can compare it
    // as plain text.
    EXPECT_EQ(other->sha256, kDigest);

    // Valid but for the missing format line, so a row can put its own first lines in front;
    // "version twice" thus holds 9.9.9 and then 1.4.1.
    const std::string body = "version 1.4.1\nsize 2048\nsha256 " + kDigest + "\n";
    const struct {
        const char* name;
        std::string text;
    } refused[] = {
        {"empty", ""},
        {"no format line", body},
        {"another format", "quorvalen-update 2\n" + body},
        {"version missing", "quorvalen-update 1\nsize 2048\nsha256 " + kDigest + "\n"},
        {"version twice", "quorvalen-update 1\nversion 9.9.9\n" + body},
        {"version not numbers", "quorvalen-update 1\nversion 1.4.x\nsize 2048\nsha256 " + kDigest + "\n"},
        {"version with an empty part",
         "quorvalen-update 1\nversion 1..4\nsize 2048\nsha256 " + kDigest + "\n"},
        {"size zero", "quorvalen-update 1\nversion 1.4.1\nsize 0\nsha256 " + kDigest + "\n"},
        {"size above the bound", "quorvalen-update 1\nversion 1.4.1\nsize 4097\nsha256 " + kDigest + "\n"},
        {"size not decimal", "quorvalen-update 1\nversion 1.4.1\nsize 0x10\nsha256 " + kDigest + "\n"},
        {"size overflowing",
         "quorvalen-update 1\nversion 1.4.1\nsize 99999999999999999999\nsha256 " + kDigest + "\n"},
        {"digest short", "quorvalen-update 1\nversion 1.4.1\nsize 2048\nsha256 " + kDigest.substr(1) + "\n"},
        {"digest not hex",
         "quorvalen-update 1\nversion 1.4.1\nsize 2048\nsha256 " + std::string(64, 'g') + "\n"},
    };
    // Apart from the empty text, a row spoils a single thing, so a failure points at one rule. The
    // bound is missed by one byte (4097 over 4096), the short digest has 63 digits, and the
    // overflowing size is beyond 64 bits.
    for (const auto& c : refused) {
        EXPECT_EQ(parseUpdateManifest(c.text, 4096), std::nullopt) << c.name;
    }
}

TEST(UpdateManifestTest, OnlyALaterVersionIsNewer) {
    const struct {
        const char16_t* candidate;
        const char16_t* running;
        bool newer;
    } cases[] = {
        {u"1.4.1", u"1.4.0", true},   {u"1.10.0", u"1.9.9", true},  {u"2", u"1.99.99", true},
        {u"1.4.0.1", u"1.4.0", true}, {u"1.4.0", u"1.4.0", false},  {u"1.4", u"1.4.0", false},
        {u"1.3.9", u"1.4.0", false},  {u"01.4.1", u"1.4.0", true},  {u"1.4.1", u"", false},
        {u"", u"1.4.0", false},       {u"1.4.1 ", u"1.4.0", false}, {u"1.2.3.4.5", u"1.0.0", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isNewerVersion(c.candidate, c.running), c.newer)
            << String(c.candidate).toUtf8() << " over " << String(c.running).toUtf8();
    }
}

}  // namespace
