#pragma once

#include "base/String.h"
#include "base/Vector.h"

namespace quorvalen {

// The stored lists are UTF-8 text files in the config folder with CR LF line ends. Any thread; a file is
// read or written by one caller at a time (each list holds its own lock around its file).

/// The lines of the named file in the config folder; none when it is missing or unreadable.
Vector<String> readConfigLines(const String& fileName);

/// Replaces the named file in the config folder with the UTF-8 form of the text (mode 0600) through a
/// temporary file that is flushed and renamed, so readers see the old or the new list, never a torn one.
/// A temporary name, when given, is used as it is (a leftover of a killed writer is replaced); otherwise a
/// fresh name is made. 0, or minus the system error (-2 as well when there is no config folder yet).
int writeConfigFile(const String& fileName, const String& text, const String& temporaryName = String());

}  // namespace quorvalen
