#pragma once

namespace quorvalen {

class String;

/// The descriptor work shared by the file streams.
namespace filehandle {

/// Opens a regular file (path as UTF-8) with the given open flags and takes the advisory lock (LOCK_SH or
/// LOCK_EX) without waiting. The descriptor, or -1 when the file cannot be opened, is not a regular file, or
/// another stream holds a conflicting lock.
int openLocked(const String& path, int flags, int lock);
/// Closes fd when it is open and sets it to -1.
void close(int& fd);

}  // namespace filehandle
}  // namespace quorvalen
