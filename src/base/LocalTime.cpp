/*
 * Converts between calendar fields, UTC seconds and a LocalTime, which counts the seconds from
 * 1970-01-01 00:00:00 on the local wall clock, as if that clock never shifted. Building and
 * splitting a LocalTime is therefore plain arithmetic without a time zone; the zone matters only
 * in reading the clock and in the conversions from and to UTC. Several functions return 0 on
 * failure, which is also the valid value for that first second.
 */
#include "LocalTime.h"

#include <cerrno>
#include <chrono>
#include <ctime>

namespace quorvalen {

namespace {

LocalTime fromFields(int year, unsigned month, unsigned day, int hour, int minute, int second) {
    using namespace std::chrono;
    const sys_days date{
        year_month_day{std::chrono::year{year}, std::chrono::month{month}, std::chrono::day{day}}};
    // 1970-01-02 00:00:01 gives 1 * 86400 + 1 = 86401.
    return int64_t{date.time_since_epoch().count()} * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace

LocalTime currentLocalTime() {
    const std::time_t now = std::time(nullptr);
    if (now == static_cast<std::time_t>(-1)) {
        return 0;
    }
    // tzset makes a changed TZ take effect; localtime_r alone need not look at it again.
    tzset();
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) {
        return 0;
    }
    return fromFields(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                      static_cast<unsigned>(local.tm_mday), local.tm_hour, local.tm_min, local.tm_sec);
}

LocalTime makeLocalTime(int year, int month, int day, int hour, int minute, int second) {
    using namespace std::chrono;
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return 0;
    }
    const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    if (!date.ok()) {
        return 0;
    }
    return fromFields(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second);
}

LocalDateTime splitLocalTime(LocalTime value) {
    using namespace std::chrono;
    const int64_t seconds = value;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds toward zero, so times before 1970 need a correction: -1 gives day 0 and rest
    // -1, which become day -1 and 86399, that is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    const year_month_day date{sys_days{std::chrono::days{days}}};
    LocalDateTime fields;
    fields.year = static_cast<int>(date.year());
    fields.month = static_cast<int>(static_cast<unsigned>(date.month()));
    fields.day = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.hour = static_cast<int>(rest / 3600);
    fields.minute = static_cast<int>(rest / 60 % 60);
    fields.second = static_cast<int>(rest % 60);
    return fields;
}

int timeZoneOffset() {
    tzset();
    // `timezone` holds the zone's latest standard offset, seconds west of UTC, without daylight saving.
    return static_cast<int>(-timezone);
}

int64_t localTimeToUtc(LocalTime value) {
    const LocalDateTime f = splitLocalTime(value);
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    tm.tm_isdst = -1;  // the zone's rules decide whether daylight saving time is in force
    // A result of -1 is also a real time, one second before 1970 in UTC, so errno has to tell a
    // failure apart. It is cleared first because an older error could still be in it.
    errno = 0;
    const std::time_t utc = mktime(&tm);
    if (utc == static_cast<std::time_t>(-1) && errno != 0) {
        // Falls back on the standard offset, without daylight saving.
        return value - timeZoneOffset();
    }
    return static_cast<int64_t>(utc);
}

LocalTime utcToLocalTime(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    tzset();
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) {
        return 0;
    }
    // This offset is the one in force at that moment, daylight saving included, unlike
    // timeZoneOffset.
    return utcSeconds + local.tm_gmtoff;
}

}  // namespace quorvalen
