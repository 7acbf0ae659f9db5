#pragma once

#include "base/String.h"

#include <cstdint>

namespace quorvalen {

/// The number at the start of a text read the way the C runtime's atoi reads it: optional white space
/// (space, tab, LF, VT, FF, CR), an optional sign, then decimal digits up to the first other unit; 0 when
/// no digit follows. A value beyond [lowest, highest] gives the nearer bound, so stored numbers that were
/// tampered with or written by another build never overflow. Any thread.
int64_t leadingInteger(const String& text, int64_t lowest, int64_t highest);

/// `leadingInteger` within the range of int.
int leadingInt(const String& text);

}  // namespace quorvalen
