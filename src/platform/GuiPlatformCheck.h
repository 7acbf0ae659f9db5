#pragma once

#include <string>

namespace quorvalen {

/// Checks, before the application object is made (Qt aborts the process when its platform cannot start),
/// that the window system the program will use is there: the platform named by $QT_QPA_PLATFORM (its name
/// before any ":" options; "xcb" when unset) must have its plugin installed, and for "xcb" $DISPLAY must
/// name an X server that accepts a connection. 0 when it is usable; otherwise 1 (no $DISPLAY), 2 (the X
/// server refused or is not there) or 3 (no plugin for the platform), with `reason` saying which in a line
/// for standard error. Any thread.
int checkGuiPlatform(std::string& reason);

}  // namespace quorvalen
