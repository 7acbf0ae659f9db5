#pragma once

#include <string>

namespace quorvalen {

// The user's runtime folder, where sockets live: $XDG_RUNTIME_DIR when it names a folder of this user's,
// else a 0700 folder of the user's in the system's temporary folder ("quorvalen-<uid>"). A folder that is
// someone else's, or open to others, is never used: another user could plant a socket there. Any thread.

/// The folder, or "" when none can be found or made.
std::string privateRuntimeFolder();

/// When $XDG_RUNTIME_DIR is not set, sets it to the private folder above for this process and what it
/// starts, so Qt finds one and need not warn; a value already set is left alone. Before any thread starts.
void provideRuntimeFolder();

}  // namespace quorvalen
