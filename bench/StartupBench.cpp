// Start-up of the program on a private X server: from exec until its 260 x 450 main window is mapped, and
// its resident memory then, beside a bare Qt program that shows one frameless window and a tray icon. Each
// start gets a fresh data folder; a fake notification area takes the tray icons.
#include "support/FakeNotificationArea.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <vector>

namespace {

std::unique_ptr<testsupport::XvfbServer> server;
std::unique_ptr<testsupport::FakeNotificationArea> notificationArea;

/// Resident memory of the process in MB, from /proc; 0 when it cannot be read.
double residentMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

/// True when the window is a 260 x 450 one named "Quorvalen".
bool isMainWindow(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const bool sized = geometry != nullptr && geometry->width == 260 && geometry->height == 450;
    std::free(geometry);
    if (!sized) {
        return false;
    }
    xcb_get_property_reply_t* name = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
        nullptr);
    const bool named = name != nullptr &&
                       std::string(static_cast<const char*>(xcb_get_property_value(name)),
                                   xcb_get_property_value_length(name)) == "Quorvalen";
    std::free(name);
    return named;
}

/// Waits up to 20 s for the main window's MapNotify on the root window.
bool waitForMainWindow(xcb_connection_t* connection) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    pollfd descriptor{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (std::chrono::steady_clock::now() < until) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
                                isMainWindow(connection, reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            std::free(event);
            if (mapped) {
                return true;
            }
        }
        poll(&descriptor, 1, 100);
    }
    return false;
}

void startUntilMapped(benchmark::State& state, const std::vector<std::string>& argv) {
    xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    double megabytes = 0;
    for (auto _ : state) {
        testsupport::TempDir home;
        testsupport::TestProcess process;
        const auto start = std::chrono::steady_clock::now();
        process.start(argv, home.file("log.txt"),
                      {"DISPLAY=" + server->display(), "HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/data",
                       "XDG_CONFIG_HOME=" + home.path() + "/config", "QT_QPA_PLATFORM=xcb"});
        if (!waitForMainWindow(connection)) {
            state.SkipWithError(("no main window: " + process.log()).c_str());
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        megabytes = residentMegabytes(process.pid());
        process.stop();
    }
    state.counters["rss_mb"] = megabytes;
    xcb_disconnect(connection);
}

void BM_StartQuorvalen(benchmark::State& state) { startUntilMapped(state, {QUORVALEN_PROGRAM}); }
void BM_StartBareQtAnchor(benchmark::State& state) { startUntilMapped(state, {STARTUP_ANCHOR_PROGRAM}); }
void BM_StartBareQtSharingGl(benchmark::State& state) {
    startUntilMapped(state, {STARTUP_ANCHOR_PROGRAM, "--share-gl"});
}

BENCHMARK(BM_StartQuorvalen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
BENCHMARK(BM_StartBareQtAnchor)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
BENCHMARK(BM_StartBareQtSharingGl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);

}  // namespace

int main(int argc, char** argv) {
    server = std::make_unique<testsupport::XvfbServer>();
    if (!server->start()) {
        return 1;
    }
    setenv("DISPLAY", server->display().c_str(), 1);
    notificationArea = std::make_unique<testsupport::FakeNotificationArea>();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    notificationArea.reset();
    server.reset();
    return 0;
}
