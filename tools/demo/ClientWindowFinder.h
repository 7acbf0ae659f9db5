#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

struct xcb_connection_t;

namespace demo {

/// Looks for the client's main window on the X display of $DISPLAY: a viewable window named "Quorvalen"
/// whose _NET_WM_PID is the client's process, anywhere in the window tree (a window manager puts it into a
/// frame of its own), so another running copy of the program is never taken for it.
///
/// Thread: one thread. The connection closes when the object goes.
class ClientWindowFinder {
public:
    ClientWindowFinder();
    ~ClientWindowFinder();
    ClientWindowFinder(const ClientWindowFinder&) = delete;
    ClientWindowFinder& operator=(const ClientWindowFinder&) = delete;

    /// False when the display could not be opened.
    bool connected() const { return connection_ != nullptr; }
    /// The window's id, or 0 while there is none.
    uint32_t find(pid_t pid);

private:
    uint32_t search(uint32_t window, uint32_t pidAtom, pid_t pid, int depth);
    bool isClientWindow(uint32_t window, uint32_t pidAtom, pid_t pid);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

}  // namespace demo
