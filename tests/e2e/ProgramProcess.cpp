/*
 * Runs the program as a separate process, then watches and drives it from outside through the X
 * server. Starting prepares a home folder, adds the endpoint file and launches the process; a step
 * that fails stores its reason and ends the start. After that the process id ties windows to the
 * program: each listing walks the window tree afresh, and callers pass the resulting snapshots to
 * the input, clipboard and picture calls. A snapshot goes stale when its window moves or closes.
 */
#include "e2e/ProgramProcess.h"

#include "DemoClientHome.h"
#include "support/EventLoopSupport.h"
#include "support/PointerInput.h"
#include "support/ServerPixels.h"
#include "support/ShownText.h"
#include "support/X11Properties.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#ifndef QUORVALEN_PROGRAM
#error "QUORVALEN_PROGRAM must name the program"
#endif

namespace e2e {

namespace {

using namespace std::chrono_literals;

// xcb hands over replies allocated with malloc, so they must go back through free; a null reply is
// held as null and nothing is freed.
template <typename Reply>
std::unique_ptr<Reply, decltype(&std::free)> own(Reply* reply) {
    return {reply, &std::free};
}

std::vector<xcb_window_t> childrenOf(xcb_connection_t* connection, xcb_window_t window) {
    auto tree = own(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
    if (!tree) {
        return {};
    }
    // The array lies inside the reply, so the ids are copied out before `tree` frees it.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return {children, children + xcb_query_tree_children_length(tree.get())};
}

/// The windows under `window` (itself included) that carry the process id, down to the clients the window
/// manager put into its frames.
void collect(xcb_connection_t* connection, xcb_window_t window, uint32_t pid, int depth,
             std::vector<xcb_window_t>& found) {
    const std::vector<uint32_t> owner = testsupport::listProperty(connection, window, "_NET_WM_PID");
    // The first window with a process id ends this branch, whether it is ours or another
    // program's, so windows nested below an owned one are not listed.
    if (!owner.empty()) {
        if (owner[0] == pid) {
            found.push_back(window);
        }
        return;
    }
    if (depth > 0) {
        for (const xcb_window_t child : childrenOf(connection, window)) {
            collect(connection, child, pid, depth - 1, found);
        }
    }
}

std::optional<ShownWindow> describe(xcb_connection_t* connection, xcb_window_t window) {
    if (!testsupport::isViewable(connection, window)) {
        return std::nullopt;
    }
    // The geometry's own x and y are relative to the parent, which may be a window manager's
    // frame; the size is taken from here and the place from translating the window's (0, 0) to the
    // root.
    auto geometry = own(xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    auto origin = own(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, testsupport::rootWindow(connection), 0, 0),
        nullptr));
    // The window can be destroyed between these requests, which then yield no reply.
    if (!geometry || !origin) {
        return std::nullopt;
    }
    return ShownWindow{
        window, testsupport::fromServerPixels(QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height)),
        testsupport::textProperty(connection, window, "_NET_WM_NAME")};
}

}  // namespace

// `dir` is kept by reference and must outlive this object. The null display name makes xcb use
// DISPLAY.
ProgramProcess::ProgramProcess(std::string name, const testsupport::TempDir& dir)
    : name_(std::move(name)), dir_(dir), connection_(xcb_connect(nullptr, nullptr)) {}

ProgramProcess::~ProgramProcess() {
    process_.stop();
    xcb_disconnect(connection_);
}

bool ProgramProcess::start(const std::string& jid, const std::string& password, int port,
                           const std::string& caFile, const std::string& endpoints,
                           const std::vector<std::string>& environment) {
    demo::DemoClientHome home(dir_.file(name_));
    std::error_code error;
    // A folder that already exists is no error here.
    std::filesystem::create_directories(dir_.file(name_), error);
    if (error) {
        failure_ = "the home " + dir_.file(name_) + " was not made: " + error.message();
        return false;
    }
    if (!home.write(jid, password, port)) {
        failure_ = "the home was not written: " + home.failure();
        return false;
    }
    if (const std::string unwritten =
            testsupport::writeFileFailure(home.dataFolder() + "config/endpoints.txt", endpoints);
        !unwritten.empty()) {
        failure_ = "the endpoint file was not written: " + unwritten;
        return false;
    }
    std::vector<std::string> all = home.environment(caFile);
    all.insert(all.end(), environment.begin(), environment.end());
    // For the name "alice" the log is alice.log, beside the home folder alice rather than in it.
    if (!process_.start({QUORVALEN_PROGRAM}, dir_.file(name_ + ".log"), all)) {
        failure_ = "the program did not start: " + process_.failure();
        return false;
    }
    return true;
}

std::vector<ShownWindow> ProgramProcess::windows() const {
    std::vector<xcb_window_t> found;
    // Depth 3 starts at the root: its children are visited with 2, their children with 1, and the
    // next level with 0, where the descent stops.
    collect(connection_, testsupport::rootWindow(connection_), static_cast<uint32_t>(process_.pid()), 3,
            found);
    std::vector<ShownWindow> shown;
    for (const xcb_window_t window : found) {
        if (auto described = describe(connection_, window)) {
            shown.push_back(*described);
        }
    }
    return shown;
}

std::optional<ShownWindow> ProgramProcess::waitForWindow(const std::function<bool(const ShownWindow&)>& match,
                                                         std::chrono::milliseconds limit) const {
    std::optional<ShownWindow> result;
    testsupport::processEventsUntil(
        [&] {
            // A program that ended shows no more windows: `failure` then tells how it ended.
            const bool ended = !process_.running();
            for (const ShownWindow& window : windows()) {
                if (match(window)) {
                    result = window;
                    return true;
                }
            }
            // Ending the wait here leaves `result` empty. The windows were still searched in this
            // pass, so a match wins over the program's end.
            return ended;
        },
        limit);
    return result;
}

std::optional<ShownWindow> ProgramProcess::refreshed(const ShownWindow& window) const {
    return describe(connection_, window.id);
}

bool ProgramProcess::activate(const ShownWindow& window) const {
    return testsupport::xdotool({"windowactivate", "--sync", std::to_string(window.id)});
}

bool ProgramProcess::click(const ShownWindow& window, QPoint at, int button) const {
    // The place is read again so that a moved window is still hit: with its corner now at (100,
    // 50), the point (10, 20) is clicked at (110, 70).
    const std::optional<ShownWindow> now = refreshed(window);
    if (!now) {
        return false;
    }
    return testsupport::clickAt(now->rect.topLeft() + at, button);
}

bool ProgramProcess::type(const ShownWindow& window, const std::string& text) const {
    // Without a successful activation nothing is typed, since the keys would go to whichever
    // window has the focus.
    return activate(window) && testsupport::xdotool({"type", "--delay", "20", text});
}

bool ProgramProcess::keys(const ShownWindow& window, const std::vector<std::string>& keys) const {
    std::vector<std::string> arguments = {"key", "--clearmodifiers"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return activate(window) && testsupport::xdotool(arguments);
}

QString ProgramProcess::pageText(const ShownWindow& chat) const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Emptied first, so that any text found later comes from this copy and not from an earlier
    // one. A page that copies nothing costs the full wait.
    clipboard->setText(QString());
    if (!keys(chat, {"ctrl+a", "ctrl+c"})) {
        return {};
    }
    QString text;
    testsupport::processEventsUntil(
        [&] {
            text = clipboard->text();
            return !text.isEmpty();
        },
        10s);
    return testsupport::withoutIsolates(text);
}

QImage ProgramProcess::picture(const ShownWindow& window) {
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 means the whole screen, cropped to the snapshot's rectangle: anything covering the
    // window is in the picture, and a window moved since needs `refreshed` first.
    return screen->grabWindow(0, window.rect.x(), window.rect.y(), window.rect.width(), window.rect.height())
        .toImage();
}

}  // namespace e2e
