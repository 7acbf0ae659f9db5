#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace testsupport {

// Reading what a window manager publishes on an X server, over a connection of the caller's own (so a test
// sees the server's state, not what the toolkit believes). Any thread that owns the connection.

/// The atom of the name (interned when missing); XCB_ATOM_NONE when the server cannot be asked.
xcb_atom_t internAtom(xcb_connection_t* connection, const std::string& name);

/// The root window of the connection's first screen.
xcb_window_t rootWindow(xcb_connection_t* connection);

/// A 32-bit list property (WINDOW, ATOM or CARDINAL items, for example _NET_CLIENT_LIST or _NET_WM_STATE);
/// empty when it is not set.
std::vector<uint32_t> listProperty(xcb_connection_t* connection, xcb_window_t window,
                                   const std::string& name);

/// A UTF8_STRING property such as _NET_WM_NAME; "" when it is not set.
std::string textProperty(xcb_connection_t* connection, xcb_window_t window, const std::string& name);

/// Waits until the check holds, trying it first and then after every change of the window's property of
/// that name: the connection selects property changes on the window and reads its events (so give it a
/// connection used for nothing else). False when the time-out passed first.
bool waitForPropertyChange(xcb_connection_t* connection, xcb_window_t window, const std::string& name,
                           const std::function<bool()>& check, std::chrono::milliseconds timeout);

/// Waits as above until the window has the property at all.
bool waitForProperty(xcb_connection_t* connection, xcb_window_t window, const std::string& name,
                     std::chrono::milliseconds timeout);

/// A window's place and size on the screen, as the server has them.
struct ServerGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ServerGeometry&) const = default;
};

/// Where the window is on the screen now as the server has it (its origin in the root window's coordinates)
/// and its size: a window manager answers a toolkit's moves and sizes a moment later, and until then a click
/// at the toolkit's place may land elsewhere. Zero when the server cannot be asked.
ServerGeometry serverGeometry(xcb_connection_t* connection, xcb_window_t window);

/// True when the window is mapped and all its ancestors are (it can be seen on the screen).
bool isViewable(xcb_connection_t* connection, xcb_window_t window);

/// Asks the window manager to close the window, the way a taskbar's close does (_NET_CLOSE_WINDOW to the
/// root window); the manager then sends the window's client WM_DELETE_WINDOW.
void requestClose(xcb_connection_t* connection, xcb_window_t window);

/// The directions a window is maximized in.
enum class Maximize { Both, Vertically, Horizontally };

/// The directions the window manager keeps a window maximized in (its _NET_WM_STATE as the server has it).
struct MaximizedOn {
    bool vertically = false;
    bool horizontally = false;
    bool any() const { return vertically || horizontally; }
};
MaximizedOn maximizedOn(xcb_connection_t* connection, xcb_window_t window);

/// Asks the window manager to maximize the window (in both directions, or in one, as a window manager's
/// middle and right clicks on the maximize button do) or to take it back to its own size in them, the way a
/// taskbar's maximize and restore do (_NET_WM_STATE to the root window).
void requestMaximized(xcb_connection_t* connection, xcb_window_t window, bool maximized,
                      Maximize directions = Maximize::Both);

/// Marks the window as demanding the user's attention (_NET_WM_STATE_DEMANDS_ATTENTION, asked of the window
/// manager as a taskbar would), as a window manager marks a window whose activation it refuses.
void requestDemandsAttention(xcb_connection_t* connection, xcb_window_t window);

/// A question to the window manager whose answer comes once it has handled every request sent to it before:
/// it handles them in order. What it changes on the server for a request (a restore from maximized: the
/// state first, then the geometry) is all there once the answer is. The question is openbox's answer to
/// _NET_REQUEST_FRAME_EXTENTS for a window it does not manage: the extents set on a window of the echo's,
/// never mapped.
class WindowManagerEcho {
public:
    explicit WindowManagerEcho(xcb_connection_t* connection);
    ~WindowManagerEcho();
    WindowManagerEcho(const WindowManagerEcho&) = delete;
    WindowManagerEcho& operator=(const WindowManagerEcho&) = delete;

    /// Asks, after whatever the connection sent before.
    void ask();
    /// Whether the answer to the last question has come.
    bool answered() const;

private:
    xcb_connection_t* connection_;
    xcb_window_t window_;
    xcb_atom_t extents_;
};

}  // namespace testsupport
