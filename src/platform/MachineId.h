#pragma once

#include "base/String.h"

namespace quorvalen {

/// The machine identifier start-up computes once: the lower-case hex digits, without separators, of the
/// hardware address of the first non-loopback network interface that has one, in the order the system
/// lists them; "" when the interface list cannot be read or no interface qualifies. Any thread.
String computeMachineId();

}  // namespace quorvalen
