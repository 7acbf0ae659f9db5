/*
 * Random numbers and strings are checked for range, alphabet and variety, with a bound of zero
 * giving zero.
 */
#include "base/Random.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(RandomTest, DrawsStayInRangeAndDiffer) {
    std::set<uint32_t> seen;
    for (int i = 0; i < 200; ++i) {
        uint32_t v = quorvalen::randomBelow(10);
        EXPECT_LT(v, 10u);
        seen.insert(v);
    }
    // With uniform draws, 200 tries miss one of ten values about 7 times in a billion.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(quorvalen::randomBelow(0), 0u);

    std::string a = quorvalen::randomString(16, "abcdef0123456789");
    std::string b = quorvalen::randomString(16, "abcdef0123456789");
    EXPECT_EQ(a.size(), 16u);
    EXPECT_EQ(a.find_first_not_of("abcdef0123456789"), std::string::npos);
    EXPECT_NE(a, b);
}

}  // namespace
