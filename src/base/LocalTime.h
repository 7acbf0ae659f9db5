#pragma once

#include <cstdint>

namespace quorvalen {

/// Seconds since 1970-01-01 00:00:00 of the local wall clock (not UTC). Two values compare only when taken
/// under the same time zone. 64-bit, so dates after 2038 fit.
using LocalTime = int64_t;

/// The calendar fields of a LocalTime.
struct LocalDateTime {
    int year = 1970;
    int month = 1;   ///< 1-12
    int day = 1;     ///< 1-31
    int hour = 0;    ///< 0-23
    int minute = 0;  ///< 0-59
    int second = 0;  ///< 0-59
};

/// The local wall clock now; 0 when the system time cannot be converted. Any thread.
LocalTime currentLocalTime();

/// The LocalTime of that local date and time; 0 when the fields do not form a valid date and time (years
/// 1601 to 30827). No time-zone conversion happens.
LocalTime makeLocalTime(int year, int month, int day, int hour, int minute, int second);

/// The calendar fields of a value (the reverse of makeLocalTime); no time-zone conversion.
LocalDateTime splitLocalTime(LocalTime value);

/// The local zone's standard offset from UTC in seconds (east positive). Daylight saving time is never
/// added, so a summer time stamp converted with it is one hour off true UTC.
int timeZoneOffset();

/// True UTC seconds of a local wall-clock value, with the offset in force at that moment (daylight saving
/// included). A wall-clock time that a change of the clocks skipped is read as the zone's rules make it.
int64_t localTimeToUtc(LocalTime value);

/// The local wall-clock value of UTC seconds, with the offset in force at that moment.
LocalTime utcToLocalTime(int64_t utcSeconds);

}  // namespace quorvalen
