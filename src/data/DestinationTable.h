#pragma once

#include "base/String.h"

#include <map>

namespace quorvalen {

// The destinations of dialled numbers: international dialling prefixes (the digits after "+") and the
// country or territory each reaches, read once from "dest.txt" in the config folder (prefix, TAB, name per
// line). The table is loaded by the first look-up and never changes afterwards, so an edited file takes
// effect at the next start. Any thread.

/// Reads "dest.txt" into the table (blanks around prefix and name trimmed; lines without a TAB, prefix or
/// name skipped; a later line for the same prefix wins). Only the first call reads; a missing file leaves
/// the table empty for the rest of the run.
void loadDestinations();

/// The longest prefix of the number that is in the table, after one leading "+" is dropped; "" when none.
/// Nothing else is stripped: blanks, dashes or a leading "00" make the look-up fail where they stand.
String findDestinationPrefix(const String& number);

/// The name stored for exactly that prefix; "" when none.
String getDestinationName(const String& prefix);

/// A copy of the whole table, prefix to name.
std::map<String, String> getDestinations();

}  // namespace quorvalen
