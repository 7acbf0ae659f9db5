/*
 * Runs tables of texts through the leading-number readers. White space and one sign may come
 * first, reading stops at the first character that is not an ASCII digit, and a text without a
 * number gives 0. A value outside the range comes back as the nearer bound, never wrapped.
 */
#include "base/DecimalText.h"

#include <gtest/gtest.h>

#include <climits>

using namespace quorvalen;

namespace {

TEST(DecimalTextTest, ReadsTheLeadingNumberAsAtoiDoesButClamped) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  \t-42", -42},
        {"+7", 7},
        {"- 7", 0},
        {"0009", 9},
        {"3 4", 3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"99999999999999999999999999", INT_MAX},
        {"-99999999999999999999999999", INT_MIN},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(leadingInt(String(c.text)), c.expected) << c.text;
    }
}

TEST(DecimalTextTest, WiderRangesAndOwnBounds) {
    EXPECT_EQ(leadingInteger(String("9223372036854775807"), INT64_MIN, INT64_MAX), INT64_MAX);
    // One more than the type can hold, so the clamp cannot wait for a finished 64-bit value.
    EXPECT_EQ(leadingInteger(String("9223372036854775808"), INT64_MIN, INT64_MAX), INT64_MAX);
    EXPECT_EQ(leadingInteger(String("-9223372036854775808"), INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(leadingInteger(String("4294967296"), INT64_MIN, INT64_MAX), 4294967296LL);
    EXPECT_EQ(leadingInteger(String("150"), 0, 100), 100);
    EXPECT_EQ(leadingInteger(String("-3"), 0, 100), 0);
    // A digit beyond ASCII ends the number.
    EXPECT_EQ(leadingInt(String(u"4\uFF15")), 4);
}

}  // namespace
