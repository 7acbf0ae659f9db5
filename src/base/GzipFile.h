#pragma once

#include "base/String.h"

namespace quorvalen {

/// Writes a gzip file (default compression) of the source's bytes to the destination, created with mode
/// 0600 and replaced whole. The copy stops at the size the source had when it was opened. 0, or -1 when
/// either file cannot be opened, a read or write fails, or the source is empty or ends early; on failure
/// nothing is left at the destination that was not there before. Safe from any thread.
int gzipFile(const String& source, const String& destination);

}  // namespace quorvalen
