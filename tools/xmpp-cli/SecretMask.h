#pragma once

#include <string>

namespace quorvalen {

/// The XML text with the value of every attribute named "username" or "password" (with any prefix, in any
/// letter case) masked: a password becomes "***", a user name keeps its first quarter (four characters at
/// most, as the call engine's log lines do) followed by "********". A connectivity check is bound to its call
/// by the candidates' user names and passwords alone, so no printed line may carry them whole. Everything
/// else is left as it is.
std::string maskCheckSecrets(const std::string& xml);

}  // namespace quorvalen
