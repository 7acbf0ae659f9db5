#pragma once

#include "base/ZString.h"

/// True when the dotted-quad address lies in 192.168.0.0/16, 127.0.0.0/8, 10.0.0.0/8 or 172.16.0.0/12;
/// false otherwise, also for a text that is not a dotted quad.
bool IsPrivateAddress(const ZString& address);
