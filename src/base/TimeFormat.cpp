/*
 * Writes local times as display text and converts between them and UTC delay stamps in two
 * layouts. The display functions split the value into calendar fields once and join them through
 * shared helpers. For parsing, the text is first reduced to ASCII, then the fifth character picks
 * the strict dashed parser or the lenient fixed-position one. Both check the date through
 * secondsOf, and the zone conversion comes last.
 */
#include "TimeFormat.h"

#include <cstdlib>
#include <string>

namespace quorvalen {

namespace {

String twoDigits(int value) {
    String s;
    if (value < 10) {
        s += u'0';
    }
    // Adding an int appends its decimal digits, so 7 gives "07" and 12 gives "12"; larger values
    // are not cut.
    return s + value;
}

String dateText(const LocalDateTime& t) {
    // The empty String in front makes each + a text append; a number plus a literal would be
    // pointer arithmetic instead.
    return String() + t.year + "-" + twoDigits(t.month) + "-" + twoDigits(t.day);
}

String hourMinute(const LocalDateTime& t) {
    return twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

// makeLocalTime, telling an invalid date from the one valid date whose value is 0.
bool secondsOf(int year, int month, int day, int hour, int minute, int second, int64_t& out) {
    out = makeLocalTime(year, month, day, hour, minute, second);
    return out != 0 || (year == 1970 && month == 1 && day == 1 && hour == 0 && minute == 0 && second == 0);
}

// ASCII of the text; any other unit becomes "?" so that no letter can pass for a digit by its low byte.
std::string asciiOf(const String& text) {
    std::string s;
    s.reserve(static_cast<size_t>(text.length()));
    // Each unit gives exactly one byte, so the fixed positions the parsers use stay the same.
    for (char16_t unit : text.units()) {
        s += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    return s;
}

// atoi of the low bytes of units [from, from + count), cut to what the text has.
int numberAt(const std::string& bytes, size_t from, size_t count) {
    // substr throws when the start lies past the end. Returning 0 lets a bare "20240315" read as
    // midnight, while a missing month becomes 0.
    if (from >= bytes.size()) {
        return 0;
    }
    return std::atoi(bytes.substr(from, count).c_str());
}

// Unlike numberAt, this demands exactly count digits and fails on a short text, a sign or a space.
// On failure value may hold a partial number.
bool digitsAt(const std::string& s, size_t from, size_t count, int& value) {
    if (from + count > s.size()) {
        return false;
    }
    value = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// CCYY-MM-DDThh:mm:ss[.s+](Z|+hh:mm|-hh:mm) as UTC seconds; false when malformed.
bool parseXep82(const std::string& s, int64_t& utc) {
    int year, month, day, hour, minute, second;
    // The size checks come before the separators they protect, since digitsAt only vouches for the
    // digits it read.
    if (!digitsAt(s, 0, 4, year) || s[4] != '-' || !digitsAt(s, 5, 2, month) || s.size() < 8 || s[7] != '-' ||
        !digitsAt(s, 8, 2, day) || s.size() < 11 || s[10] != 'T' || !digitsAt(s, 11, 2, hour) ||
        s.size() < 14 || s[13] != ':' || !digitsAt(s, 14, 2, minute) || s.size() < 17 || s[16] != ':' ||
        !digitsAt(s, 17, 2, second)) {
        return false;
    }
    size_t i = 19;
    if (i < s.size() && s[i] == '.') {
        ++i;
        // A point needs at least one digit after it; the fraction is then dropped, so 30.999
        // counts as 30.
        size_t digits = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            ++i;
        }
        if (i == digits) {
            return false;
        }
    }
    int offset = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int hours, minutes;
        if (!digitsAt(s, i + 1, 2, hours) || i + 3 >= s.size() || s[i + 3] != ':' ||
            !digitsAt(s, i + 4, 2, minutes) || hours > 23 || minutes > 59) {
            return false;
        }
        offset = (hours * 3600 + minutes * 60) * (s[i] == '-' ? -1 : 1);
        // Skips the sign, two hour digits, the colon and two minute digits.
        i += 6;
    } else if (i < s.size() && s[i] == 'Z') {
        ++i;
    }
    // Anything left over rejects the stamp. A stamp that ends without a zone gets here with offset
    // 0 and is read as UTC.
    if (i != s.size()) {
        return false;
    }
    // A stamp of the leap second 23:59:60 is read as the second before it.
    int64_t fields;
    if (!secondsOf(year, month, day, hour, minute, second == 60 ? 59 : second, fields)) {
        return false;
    }
    // The offset is how far the zone is ahead of UTC, so 12:00:00+02:00 loses 7200 seconds and
    // becomes 10:00:00.
    utc = fields - offset;
    return true;
}

String legacyStampOf(const LocalDateTime& t) {
    return String() + t.year + twoDigits(t.month) + twoDigits(t.day) + "T" + twoDigits(t.hour) + ":" +
           twoDigits(t.minute) + ":" + twoDigits(t.second);
}

}  // namespace

String formatTime(LocalTime value) {
    LocalDateTime t = splitLocalTime(value);
    return hourMinute(t) + ":" + twoDigits(t.second);
}

String formatTimeShort(LocalTime value) {
    return hourMinute(splitLocalTime(value));
}

String formatHourMinute(LocalTime value) {
    LocalDateTime t = splitLocalTime(value);
    return String() + t.hour + ":" + twoDigits(t.minute);
}

String formatDate(LocalTime value) {
    return dateText(splitLocalTime(value));
}

String formatDateTime(LocalTime value) {
    LocalDateTime t = splitLocalTime(value);
    return dateText(t) + " " + hourMinute(t) + ":" + twoDigits(t.second);
}

String formatDateTimeShort(LocalTime value) {
    LocalDateTime t = splitLocalTime(value);
    return dateText(t) + " " + hourMinute(t);
}

String formatDayMonthTime(LocalTime value) {
    LocalDateTime t = splitLocalTime(value);
    return String() + t.day + "/" + t.month + " " + t.hour + ":" + twoDigits(t.minute);
}

String formatDelayStamp(LocalTime value) {
    return legacyStampOf(splitLocalTime(localTimeToUtc(value)));
}

String legacyDelayStamp(const String& stamp) {
    int64_t utc = 0;
    return parseXep82(asciiOf(stamp), utc) ? legacyStampOf(splitLocalTime(utc)) : String();
}

LocalTime parseDelayStamp(const String& text) {
    const std::string s = asciiOf(text);
    int64_t utc = 0;
    // In "2024-03-15T10:20:30Z" index 4 is a dash; in "20240315T10:20:30" it is the first month
    // digit.
    if (s.size() > 4 && s[4] == '-') {
        if (!parseXep82(s, utc)) {
            return 0;
        }
    } else {
        const int year = numberAt(s, 0, 4);
        const int month = numberAt(s, 4, 2);
        const int day = numberAt(s, 6, 2);
        const int hour = numberAt(s, 9, 2);
        const int minute = numberAt(s, 12, 2);
        const int second = numberAt(s, 15, 2);
        if (!secondsOf(year, month, day, hour, minute, second, utc)) {
            return 0;
        }
    }
    return utcToLocalTime(utc);
}

}  // namespace quorvalen
