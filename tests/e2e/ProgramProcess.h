#pragma once

#include "support/TestSupport.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include <xcb/xcb.h>

namespace e2e {

/// A window of a program process as the X server shows it: the client window, its place on the screen (in
/// Qt's pixels, as the test's own windows and the pointer helpers have them: a program started from a
/// scaled run is scaled as the test is) and its name (_NET_WM_NAME).
struct ShownWindow {
    xcb_window_t id = 0;
    QRect rect;
    std::string name;
};

/// The program run as a process of its own on the test's display, with a home of its own (data and
/// configuration folders under a folder of the test's), signed in by itself to one account. The test sees
/// it only as a user does: its windows on the X server (found by the process id Qt puts on each), pictures
/// of the screen, real input through xdotool and text copied through the clipboard.
///
/// Thread: the test's main thread (the UI thread of the test's QApplication). Every wait is bounded; the
/// process is stopped by its id when the object goes.
class ProgramProcess {
public:
    /// name tells the process's logs and folders apart ("alice").
    ProgramProcess(std::string name, const testsupport::TempDir& dir);
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    /// Writes the home (the account remembered with its password for the server's STARTTLS port, and the
    /// endpoint file's lines, CR LF after each) and starts the program with the extra environment. False,
    /// with the reason in `failure`, when the home could not be written or the process not started. The
    /// home is written by the program's own settings code in this process, whose settings and data folder
    /// are left empty afterwards.
    bool start(const std::string& jid, const std::string& password, int port, const std::string& caFile,
               const std::string& endpoints, const std::vector<std::string>& environment);
    /// Why the start failed; once it started, whether the program still runs or how it ended (exit status
    /// or signal), with its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }
    pid_t pid() const { return process_.pid(); }
    /// False once the process has ended.
    bool running() { return process_.running(); }
    std::string log() const { return process_.log(); }

    /// The process's windows that are viewable now, top-level ones only.
    std::vector<ShownWindow> windows() const;
    /// Delivers the test's events until one of the windows matches; the window, or nothing after the limit or
    /// once the program ended.
    std::optional<ShownWindow> waitForWindow(
        const std::function<bool(const ShownWindow&)>& match,
        std::chrono::milliseconds limit = std::chrono::seconds(30)) const;
    /// The window as it is now (it may have moved or been resized), or nothing once it is no longer viewable.
    std::optional<ShownWindow> refreshed(const ShownWindow& window) const;

    /// Activates the window through the window manager and waits until it has the input focus.
    bool activate(const ShownWindow& window) const;
    /// Clicks a button of the pointer at the point in the window's coordinates.
    bool click(const ShownWindow& window, QPoint at, int button = 1) const;
    /// Types the text into the window (activated first), or presses the keys ("Return", "ctrl+a").
    bool type(const ShownWindow& window, const std::string& text) const;
    bool keys(const ShownWindow& window, const std::vector<std::string>& keys) const;
    /// The text of a chat window's page: the window is activated and Ctrl+A, Ctrl+C copy its page (the input
    /// being empty) to the clipboard, which the test reads, as a reader sees it (without isolate marks). ""
    /// when nothing arrived.
    QString pageText(const ShownWindow& chat) const;
    /// The window's picture as the screen shows it now.
    static QImage picture(const ShownWindow& window);

private:
    std::string name_;
    const testsupport::TempDir& dir_;
    testsupport::TestProcess process_;
    xcb_connection_t* connection_ = nullptr;
    std::string failure_;
};

}  // namespace e2e
