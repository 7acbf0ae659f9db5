/*
 * AddSaturating changes its counter in place, stopping at the type's maximum and leaving it alone
 * for negative amounts.
 */
#include "base/SaturatingAdd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(SaturatingAddTest, StopsAtTheMaximumAndIgnoresNegativeAmounts) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Row {
        int64_t counter;
        int64_t amount;
        int64_t expected;
    } rows[] = {
        {0, 65534, 65534},
        {kMax - 65534, 65534, kMax},
        {kMax - 1, 65534, kMax},
        {kMax, 1, kMax},
        {10, -5, 10},
        {10, 0, 10},
    };
    for (const Row& row : rows) {
        int64_t counter = row.counter;
        AddSaturating(counter, row.amount);
        EXPECT_EQ(counter, row.expected) << row.counter << " + " << row.amount;
    }
    // The limit follows the counter's own type: a plain sum here would pass the int maximum by 7,
    // which is undefined for signed integers.
    int small = std::numeric_limits<int>::max() - 3;
    AddSaturating(small, 10);
    EXPECT_EQ(small, std::numeric_limits<int>::max());
}
