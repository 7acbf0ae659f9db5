#pragma once

#include "LocalTime.h"
#include "String.h"

namespace quorvalen {

// Text forms of a `LocalTime`. hh, mm, ss, MM and DD have two digits; H, D and M none to spare; CCYY is the
// year in plain decimal.

/// hh:mm:ss
String formatTime(LocalTime value);
/// hh:mm
String formatTimeShort(LocalTime value);
/// H:mm
String formatHourMinute(LocalTime value);
/// CCYY-MM-DD
String formatDate(LocalTime value);
/// CCYY-MM-DD hh:mm:ss
String formatDateTime(LocalTime value);
/// CCYY-MM-DD hh:mm
String formatDateTimeShort(LocalTime value);
/// D/M H:mm
String formatDayMonthTime(LocalTime value);

/// The legacy XMPP time stamp CCYYMMDDThh:mm:ss of the value in true UTC (the zone's offset at that
/// moment, daylight saving included, is taken off).
String formatDelayStamp(LocalTime value);
/// The local time of a UTC stamp, either the legacy form CCYYMMDDThh:mm:ss (read at fixed positions) or
/// the XEP-0082 form CCYY-MM-DDThh:mm:ss with optional fractions and a zone "Z" or +hh:mm / -hh:mm.
/// 0 when the text is not a valid date and time.
LocalTime parseDelayStamp(const String& text);
/// The legacy stamp CCYYMMDDThh:mm:ss (UTC) of an XEP-0082 stamp (as `parseDelayStamp` reads it), computed
/// without the local zone; empty when the text is not one.
String legacyDelayStamp(const String& stamp);

}  // namespace quorvalen
