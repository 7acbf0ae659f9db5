#pragma once

#include <chrono>
#include <functional>

namespace testsupport {

/// Runs the Qt event loop until the condition holds, checking it after every batch of events and at least
/// every 10 ms (so changes made by other processes, such as a window manager, are seen too). False when
/// the time-out passed first. Needs the program's QApplication; UI thread only.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

}  // namespace testsupport
