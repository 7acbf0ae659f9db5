#include "support/TestSupport.h"

#include "base/LocalTime.h"
#include "base/String.h"
#include "base/TimeFormat.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace quorvalen;

namespace {

// Switches the zone for the body of a test; every test runs in New York unless it switches.
using ScopedZone = testsupport::ScopedEnv;

class TimeFormatTest : public ::testing::Test {
protected:
    ScopedZone newYork_{"TZ", "America/New_York"};
};

std::u16string text(const String& s) {
    return s.units();
}

// Whether the zone's clocks ever show this wall-clock time (asked of the C library, not of the code tested).
bool existsLocally(LocalTime value) {
    LocalDateTime f = splitLocalTime(value);
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;
    std::time_t t = mktime(&tm);
    std::tm back{};
    localtime_r(&t, &back);
    return back.tm_hour == f.hour && back.tm_min == f.minute && back.tm_mday == f.day;
}

TEST_F(TimeFormatTest, TheTestRunsInNewYork) {
    // Everything below that says New York relies on the zone database being there.
    const char* zone = std::getenv("TZ");
    ASSERT_NE(zone, nullptr);
    EXPECT_STREQ(zone, "America/New_York");
    // localtime_r alone may keep the zone an earlier test switched to.
    tzset();
    std::time_t july = 1247659200;  // 2009-07-15 12:00:00 UTC
    std::tm tm{};
    ASSERT_NE(localtime_r(&july, &tm), nullptr);
    EXPECT_EQ(tm.tm_gmtoff, -4 * 3600) << "tzdata missing?";
}

TEST_F(TimeFormatTest, DisplayForms) {
    struct Case {
        LocalTime value;
        std::u16string time, timeShort, hourMinute, date, dateTime, dateTimeShort, dayMonthTime;
    };
    const Case cases[] = {
        {makeLocalTime(2009, 3, 7, 8, 5, 9), u"08:05:09", u"08:05", u"8:05", u"2009-03-07",
         u"2009-03-07 08:05:09", u"2009-03-07 08:05", u"7/3 8:05"},
        {makeLocalTime(2009, 12, 25, 14, 30, 0), u"14:30:00", u"14:30", u"14:30", u"2009-12-25",
         u"2009-12-25 14:30:00", u"2009-12-25 14:30", u"25/12 14:30"},
        {makeLocalTime(2010, 1, 2, 0, 7, 0), u"00:07:00", u"00:07", u"0:07", u"2010-01-02",
         u"2010-01-02 00:07:00", u"2010-01-02 00:07", u"2/1 0:07"},
        {0, u"00:00:00", u"00:00", u"0:00", u"1970-01-01", u"1970-01-01 00:00:00", u"1970-01-01 00:00",
         u"1/1 0:00"},
        {-1, u"23:59:59", u"23:59", u"23:59", u"1969-12-31", u"1969-12-31 23:59:59", u"1969-12-31 23:59",
         u"31/12 23:59"},
        {makeLocalTime(2040, 2, 29, 23, 59, 59), u"23:59:59", u"23:59", u"23:59", u"2040-02-29",
         u"2040-02-29 23:59:59", u"2040-02-29 23:59", u"29/2 23:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(text(formatTime(c.value)), c.time);
        EXPECT_EQ(text(formatTimeShort(c.value)), c.timeShort);
        EXPECT_EQ(text(formatHourMinute(c.value)), c.hourMinute);
        EXPECT_EQ(text(formatDate(c.value)), c.date);
        EXPECT_EQ(text(formatDateTime(c.value)), c.dateTime);
        EXPECT_EQ(text(formatDateTimeShort(c.value)), c.dateTimeShort);
        EXPECT_EQ(text(formatDayMonthTime(c.value)), c.dayMonthTime);
    }
}

TEST_F(TimeFormatTest, DelayStampsAreTrueUtcInWinterAndSummer) {
    struct Case {
        LocalTime local;
        std::u16string stamp;
    };
    const Case cases[] = {
        {makeLocalTime(2009, 1, 15, 12, 0, 0), u"20090115T17:00:00"},    // EST, UTC-5
        {makeLocalTime(2009, 7, 15, 12, 0, 0), u"20090715T16:00:00"},    // EDT, UTC-4
        {makeLocalTime(2009, 3, 7, 2, 5, 9), u"20090307T07:05:09"},      // the day before the clocks change
        {makeLocalTime(2009, 12, 31, 21, 30, 0), u"20100101T02:30:00"},  // across the year
        {makeLocalTime(2040, 6, 1, 12, 0, 0), u"20400601T16:00:00"},     // past 2038
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(formatDelayStamp(c.local)), c.stamp);
        EXPECT_EQ(parseDelayStamp(String(c.stamp)), c.local) << testing::PrintToString(c.stamp);
    }
    EXPECT_EQ(timeZoneOffset(), -5 * 3600);  // the standard offset, summer or not
}

TEST_F(TimeFormatTest, DelayStampsOfOtherZones) {
    struct Case {
        const char* zone;
        LocalTime local;
        std::u16string stamp;
        int standardOffset;
    };
    const Case cases[] = {
        {"Europe/Berlin", makeLocalTime(2009, 3, 7, 8, 5, 9), u"20090307T07:05:09", 3600},
        {"Europe/Berlin", makeLocalTime(2009, 7, 7, 8, 5, 9), u"20090707T06:05:09", 3600},
        {"Australia/Sydney", makeLocalTime(2009, 1, 15, 12, 0, 0), u"20090115T01:00:00", 10 * 3600},
        {"Asia/Kolkata", makeLocalTime(2009, 7, 15, 12, 0, 0), u"20090715T06:30:00", 5 * 3600 + 1800},
        {"UTC", makeLocalTime(2009, 7, 15, 12, 0, 0), u"20090715T12:00:00", 0},
    };
    for (const Case& c : cases) {
        ScopedZone zone("TZ", c.zone);
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(text(formatDelayStamp(c.local)), c.stamp);
        EXPECT_EQ(parseDelayStamp(String(c.stamp)), c.local);
        EXPECT_EQ(timeZoneOffset(), c.standardOffset);
    }
}

TEST_F(TimeFormatTest, StampsRoundTripThroughTheYear) {
    // Every wall-clock time that exists comes back; the hour skipped in spring has no stamp of its own.
    for (const char* name : {"America/New_York", "Australia/Sydney", "Asia/Kolkata"}) {
        ScopedZone zone("TZ", name);
        for (LocalTime v = makeLocalTime(2008, 12, 30, 0, 0, 0); v < makeLocalTime(2010, 1, 2, 0, 0, 0);
             v += 3 * 3600 + 17 * 60 + 11) {
            if (!existsLocally(v)) {
                continue;
            }
            const String stamp = formatDelayStamp(v);
            ASSERT_EQ(parseDelayStamp(stamp), v) << name << " " << formatDateTime(v).toUtf8();
        }
    }
}

TEST_F(TimeFormatTest, Xep0082StampsAreAcceptedBesideTheLegacyForm) {
    const LocalTime expected = makeLocalTime(2009, 3, 7, 2, 5, 9);  // New York, UTC-5 that day
    const std::u16string forms[] = {
        u"20090307T07:05:09",         u"2009-03-07T07:05:09Z",      u"2009-03-07T07:05:09.123Z",
        u"2009-03-07T07:05:09.5",     u"2009-03-07T02:05:09-05:00", u"2009-03-07T12:35:09+05:30",
        u"2009-03-07T07:05:09+00:00", u"2009-03-07T07:05:09",
    };
    for (const std::u16string& form : forms) {
        EXPECT_EQ(parseDelayStamp(String(form)), expected) << testing::PrintToString(form);
    }
}

TEST_F(TimeFormatTest, InvalidStampsGiveZero) {
    const std::u16string stamps[] = {
        u"",
        u"garbage",
        u"20090230T00:00:00",
        u"20091301T00:00:00",
        u"20090307T25:00:00",
        u"2009030",
        u"2009-03-07",
        u"2009-03-07T07:05",
        u"2009-03-07T07:05:09X",
        u"2009-03-07T07:05:09+5:00",
        u"2009-03-07T07:05:09.Z",
        u"2009-02-30T07:05:09Z",
        u"2009-03-07T07:05:09Z trailing",
        u"\u0132"
        u"009-03-07T07:05:09Z",  // a non-ASCII unit whose low byte is a digit
        u"\u0132009\u0130307T07:05:09",
    };
    for (const std::u16string& stamp : stamps) {
        EXPECT_EQ(parseDelayStamp(String(stamp)), 0) << testing::PrintToString(stamp);
    }
}

// XEP-0082 stamps become the legacy form in UTC whatever the local zone (New York here, on both sides of its
// clock change); anything that is not such a stamp, the legacy form included, gives nothing.
TEST_F(TimeFormatTest, Xep0082StampsInTheLegacyForm) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"2009-03-07T07:05:09Z", u"20090307T07:05:09"},
        {u"2009-07-07T07:05:09.123456Z", u"20090707T07:05:09"},
        {u"2009-11-01T01:30:00-04:00", u"20091101T05:30:00"},
        {u"2009-11-01T01:30:00-05:00", u"20091101T06:30:00"},
        {u"2010-01-01T01:00:00+05:30", u"20091231T19:30:00"},
        {u"2041-06-30T23:59:60Z", u"20410630T23:59:59"},
        {u"20090307T07:05:09", u""},
        {u"2009-03-07T07:05", u""},
        {u"", u""},
    };
    for (const auto& [stamp, legacy] : cases) {
        EXPECT_EQ(text(legacyDelayStamp(String(stamp))), legacy) << testing::PrintToString(stamp);
    }
}

}  // namespace
