#pragma once

#include "base/String.h"
#include "base/Vector.h"

#include <cstdint>

namespace quorvalen {

// File operations on paths held as text (UTF-8 on disk). Results follow one convention: 0 for success,
// minus the system error code (-errno; -2 is "no such file") for failure. Safe from any thread.

/// Size of the file in bytes; -1 when it cannot be opened for reading (also for a folder), minus the system
/// error code when its size cannot be read.
int64_t fileSize(const String& path);

/// Copies source to destination, replacing an existing destination; the copy keeps the source's
/// permission bits. The destination is replaced whole or not at all.
int copyFile(const String& destination, const String& source);

/// Renames source to destination, replacing an existing destination (same file system only).
int moveFile(const String& destination, const String& source);

/// Deletes the file (not a folder).
int deleteFile(const String& path);

/// Compares the creation times of two files: later = (first created after second) and error = 0; when a
/// file cannot be opened or its time read, error = -1 and later is left unchanged. A file system that does
/// not record creation times is compared by modification time.
void fileCreatedAfter(const String& first, const String& second, bool& later, int& error);

/// The names in a folder (whose path ends with "/"): sub-folders first, each with "/" appended (the entries
/// "./" and "../" included), then all other names; each group sorted by String order. 0, or -1 when the
/// folder cannot be listed (the list is then empty).
int listDirectory(const String& folder, Vector<String>& out);

}  // namespace quorvalen
