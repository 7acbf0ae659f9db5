/*
 * Looks up resources by type and number and compares their size, copied bytes, text and saved file
 * with known contents. Failure shows as -1 when the resource cannot be supplied, as -2 when the
 * target file cannot be written, and as an empty text from the text loader.
 */
#include "support/TestSupport.h"

#include "platform/Resources.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvalen;
using testsupport::readFile;
using testsupport::TempDir;

namespace {

const String kPng("PNG");
const String kConfig("CONFIG");
const std::string kListBytes = "first line\r\ncaf\xE9\r\n";

TEST(ResourcesTest, SizeCopyAndTextOfAResource) {
    EXPECT_EQ(resourceSize(kConfig, 304), 18);
    EXPECT_EQ(resourceSize(kPng, 5002), static_cast<int>(readFile(TEST_RESOURCE_DIR "/picture.png").size()));

    const String text = loadResourceText(kConfig, 304);
    EXPECT_EQ(text.bytes(), kListBytes);
    // Offset 15 follows the 12 bytes of the first line with its CR LF and the letters caf. The
    // byte 0xE9 there is widened with its sign, hence 0xFFE9 and not 0x00E9.
    EXPECT_EQ(text.charAt(15), 0xFFE9);

    char small[5] = {};
    // The length is the buffer's room going in and the number of bytes copied coming out. Too
    // little room is no error: 5 of the 18 bytes are copied and the result is still 0.
    int length = 5;
    EXPECT_EQ(copyResource(kConfig, 304, small, &length), 0);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(small, 5), "first");
    char large[64] = {};
    length = 64;
    EXPECT_EQ(copyResource(kConfig, 304, large, &length), 0);
    EXPECT_EQ(std::string(large, static_cast<std::size_t>(length)), kListBytes);
}

TEST(ResourcesTest, MissingEmptyOrMisnamedResourcesAreReported) {
    char buffer[8];
    int length = 8;
    struct Case {
        const char* type;
        int id;
    };
    for (const Case& c : {Case{"CONFIG", 999}, Case{"EMPTY", 1}, Case{"NOSUCH", 304}, Case{"", 304},
                          Case{"PNG/../CONFIG", 304}}) {
        EXPECT_EQ(resourceSize(String(c.type), c.id), -1) << c.type << c.id;
        EXPECT_EQ(copyResource(String(c.type), c.id, buffer, &length), -1) << c.type << c.id;
        EXPECT_TRUE(loadResourceText(String(c.type), c.id).isEmpty()) << c.type << c.id;
    }
    EXPECT_EQ(copyResource(kConfig, 304, nullptr, &length), -1);
    EXPECT_EQ(copyResource(kConfig, 304, buffer, nullptr), -1);
}

TEST(ResourcesTest, SaveResourceToFile) {
    TempDir dir;
    const String target = String::fromUtf8(dir.file("ip.txt"));
    testsupport::writeFile(dir.file("ip.txt"), "");
    EXPECT_EQ(saveResourceToFile(304, target, kConfig), 0);
    EXPECT_EQ(readFile(dir.file("ip.txt")), kListBytes);

    EXPECT_EQ(saveResourceToFile(999, String::fromUtf8(dir.file("none.txt")), kConfig), -1);
    EXPECT_EQ(saveResourceToFile(1, String::fromUtf8(dir.file("empty.txt")), String("EMPTY")), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.txt")));
    // The resource exists but the folder does not, which separates -2 from the -1 above.
    EXPECT_EQ(saveResourceToFile(304, String::fromUtf8(dir.file("missing/ip.txt")), kConfig), -2);
}

}  // namespace
