#include "base/Base64.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvalen;

namespace {

std::string encode(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    int n = base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), out.data(),
                         static_cast<int>(bytes.size()));
    EXPECT_EQ(out[static_cast<size_t>(n)], '\0');
    return out.substr(0, static_cast<size_t>(n));
}

std::string decode(const std::string& text) {
    // Exactly the room the callers give: count / 4 * 3 + 3.
    std::vector<unsigned char> out(text.size() / 4 * 3 + 3, 0xAA);
    int n = base64Decode(static_cast<int>(text.size()), text.data(), out.data());
    EXPECT_EQ(out[static_cast<size_t>(n)], 0);
    return std::string(reinterpret_cast<const char*>(out.data()), static_cast<size_t>(n));
}

TEST(Base64Test, Rfc4648Vectors) {
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xFF\xFE\x03", 4), "AP/+Aw=="},
    };
    for (const auto& [bytes, text] : vectors) {
        EXPECT_EQ(encode(bytes), text);
        EXPECT_EQ(decode(text), bytes);
    }
}

TEST(Base64Test, DecodingSkipsPaddingLineBreaksAndFoldingBlanks) {
    // vCard photos arrive folded with CR LF and a space or tab; none of these may count as a value.
    const std::string texts[] = {
        "Zm9vYmE",       "Zm9vYmE=",       "Zm9v\r\nYmE=", "Z\nm\r9vY=mE",
        "Zm9v\r\n YmE=", "Zm9v\r\n\tYmE=", " Zm9v YmE= ",  std::string("Zm9v\0YmE=", 9),
    };
    for (const std::string& text : texts) {
        EXPECT_EQ(decode(text), "fooba") << testing::PrintToString(text);
    }
}

TEST(Base64Test, OtherCharactersOutsideTheAlphabetCountAsZero) {
    // "-" and a UTF-8 byte stand where "A" (value 0) would.
    EXPECT_EQ(decode("Zm9v-mE="), decode("Zm9vAmE="));
    EXPECT_EQ(decode("Zm9v\xC3mE="), decode("Zm9vAmE="));
    EXPECT_EQ(decode("Z"), "");  // a single value gives nothing
    EXPECT_EQ(decode("===="), "");
}

TEST(Base64Test, StringFormsWorkOnByteStrings) {
    EXPECT_EQ(base64EncodeString(String()), String());
    EXPECT_EQ(base64DecodeString(String()), String());
    // Bytes above 0x7F travel as sign-extended units and come back as the same bytes.
    String bytes = String::fromBytes(std::string("\xC3\xA9\x80", 3));
    EXPECT_EQ(base64EncodeString(bytes), String("w6mA"));
    EXPECT_EQ(base64DecodeString(String("w6mA")), bytes);
    // The decoded text ends at its first zero byte: 41 00 42.
    EXPECT_EQ(base64DecodeString(String("QQBC")), String("A"));
    EXPECT_EQ(base64DecodeString(String("!!")), String());
}

TEST(Base64Test, EveryLengthRoundTrips) {
    std::string bytes;
    for (int n = 0; n < 300; ++n) {
        ASSERT_EQ(decode(encode(bytes)), bytes) << n;
        bytes += static_cast<char>(n * 37 + 11);
    }
}

}  // namespace
