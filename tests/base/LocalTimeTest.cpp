/*
 * Calendar fields are turned into a count of seconds since 1970 and back, and the current time is
 * read under several TZ settings. The conversions take no zone into account; only the current time
 * and the offset depend on TZ.
 */
#include "support/TestSupport.h"

#include "base/LocalTime.h"

#include <gtest/gtest.h>

#include <array>
#include <ctime>

using namespace quorvalen;

namespace {

TEST(LocalTimeTest, MakeAndSplitAgreeOverTheWholeRange) {
    struct Case {
        int fields[6];
        LocalTime value;
    };
    // Negative values are ordinary times, so -1 is the second before 1970 and not an error. The
    // rows cross both 32-bit limits, and the outermost ones are the first and last accepted years,
    // 1601 and 30827.
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2009, 3, 7, 8, 5, 9}, 1236413109},
        {{1969, 12, 31, 23, 59, 59}, -1},
        {{2008, 2, 29, 12, 0, 0}, 1204286400},
        {{1901, 12, 13, 20, 45, 52}, INT32_MIN},
        {{2038, 1, 19, 3, 14, 7}, INT32_MAX},
        {{2038, 1, 19, 3, 14, 8}, int64_t{INT32_MAX} + 1},
        {{1601, 1, 1, 0, 0, 0}, -11644473600},
        {{30827, 12, 31, 23, 59, 59}, 910670515199},
    };
    for (const Case& c : cases) {
        const int* f = c.fields;
        EXPECT_EQ(makeLocalTime(f[0], f[1], f[2], f[3], f[4], f[5]), c.value)
            << f[0] << "-" << f[1] << "-" << f[2];
        const LocalDateTime split = splitLocalTime(c.value);
        EXPECT_EQ(
            (std::array<int, 6>{split.year, split.month, split.day, split.hour, split.minute, split.second}),
            (std::array<int, 6>{f[0], f[1], f[2], f[3], f[4], f[5]}));
    }
}

// Zero is also the value of 1970-01-01 00:00:00, so a caller can't tell that moment from a
// refusal. February 29 fails for 2009 but passes for 2008 above.
TEST(LocalTimeTest, InvalidFieldsGiveZero) {
    const int invalid[][6] = {
        {2009, 2, 30, 0, 0, 0}, {2009, 2, 29, 0, 0, 0},  {2009, 13, 1, 0, 0, 0}, {2009, 0, 1, 0, 0, 0},
        {2009, 1, 0, 0, 0, 0},  {2009, 1, 1, 24, 0, 0},  {2009, 1, 1, 0, 60, 0}, {2009, 1, 1, 0, 0, 60},
        {2009, 1, 1, -1, 0, 0}, {1600, 12, 31, 0, 0, 0}, {30828, 1, 1, 0, 0, 0},
    };
    for (const auto& f : invalid) {
        EXPECT_EQ(makeLocalTime(f[0], f[1], f[2], f[3], f[4], f[5]), 0) << f[0] << "-" << f[1] << "-" << f[2];
    }
}

TEST(LocalTimeTest, CurrentTimeIsTheWallClockOfTheZone) {
    // Three hours east of UTC, no daylight saving.
    {
        // POSIX TZ strings count hours west of UTC as positive, so XST-3 lies east and XST5 lies
        // west.
        testsupport::ScopedEnv zone("TZ", "XST-3");
        const LocalTime before = static_cast<LocalTime>(std::time(nullptr));
        const LocalTime local = currentLocalTime();
        // Two seconds of slack cover the clock moving on between the two reads.
        EXPECT_NEAR(static_cast<double>(local) - before, 3 * 3600, 2.0);
        EXPECT_EQ(timeZoneOffset(), 3 * 3600);
    }
    // One hour east with daylight saving in force all year: the clock runs two hours ahead of UTC, the
    // offset stays the standard one.
    {
        // Daylight saving starts on day 1 at 0:00 and ends on day 365 at 25:00, past midnight,
        // which leaves no standard-time gap at the turn of the year.
        testsupport::ScopedEnv zone("TZ", "XST-1XDT,J1/0,J365/25");
        const LocalTime before = static_cast<LocalTime>(std::time(nullptr));
        EXPECT_NEAR(static_cast<double>(currentLocalTime()) - before, 2 * 3600, 2.0);
        EXPECT_EQ(timeZoneOffset(), 3600);
    }
    {
        testsupport::ScopedEnv zone("TZ", "XST5");
        EXPECT_EQ(timeZoneOffset(), -5 * 3600);
    }
}

}  // namespace
