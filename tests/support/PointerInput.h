#pragma once

#include <QPoint>

#include <string>
#include <vector>

namespace testsupport {

// Real pointer input on the test program's X server, through xdotool (which finds the server through
// DISPLAY). Each call runs xdotool to its end, bounded at ten seconds; true when it succeeded. UI thread.

/// Runs xdotool with the arguments.
bool xdotool(const std::vector<std::string>& arguments);

/// Moves the pointer to the screen point and waits until the server has it there. Nothing to do when it
/// is there already (xdotool would wait for a motion that never comes).
bool movePointer(QPoint point);

/// Moves the pointer to the point and clicks the left button.
bool clickAt(QPoint point);

}  // namespace testsupport
