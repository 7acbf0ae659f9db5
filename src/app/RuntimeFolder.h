#pragma once

#include <string>

namespace quorvalen {

/// When $XDG_RUNTIME_DIR is not set, sets it to the user's private folder (`privateRuntimeFolder`) for this
/// process and what it starts, so Qt finds one and need not warn; a value already set is left alone. Before
/// any thread starts.
void provideRuntimeFolder();

}  // namespace quorvalen
