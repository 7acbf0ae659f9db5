// Start-up of the program on a private X server: from exec until its 260 x 450 main window is mapped, and
// its resident memory then, beside a bare Qt program that shows one frameless window and a tray icon. A
// first start gets a fresh data folder each time (the default files are written); a warm start finds the
// folder an earlier, untimed start prepared. A fake notification area takes the tray icons.
#include "support/FakeNotificationArea.h"
#include "support/TestSupport.h"

#include <benchmark/benchmark.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <iterator>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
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

/// CPU time the process has used so far (all its threads, user and system) in ms, from /proc; 0 when it
/// cannot be read. Less moved by the machine's load than the wall time.
double cpuMilliseconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
    std::istringstream fields(text.substr(end + 2));
    std::string field;
    double ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) {
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

/// With STARTUP_BENCH_SMAPS set to a file name, copies the process's memory map (/proc/<pid>/smaps) there
/// at the moment its window is mapped, for finding what start-up keeps resident; the last start wins.
void keepMemoryMap(pid_t pid) {
    const char* target = std::getenv("STARTUP_BENCH_SMAPS");
    if (target == nullptr || *target == '\0') {
        return;
    }
    std::ifstream map("/proc/" + std::to_string(pid) + "/smaps");
    std::ofstream(target) << map.rdbuf();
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

/// Starts the program in the home and waits until its main window is mapped; the seconds it took, or a
/// negative figure when no window came (the log is then in `failure`).
double startOnce(xcb_connection_t* connection, const std::vector<std::string>& argv, const testsupport::TempDir& home,
                 double& megabytes, double& cpu, std::string& failure) {
    testsupport::TestProcess process;
    const auto start = std::chrono::steady_clock::now();
    process.start(argv, home.file("log.txt"),
                  {"DISPLAY=" + server->display(), "HOME=" + home.path(), "XDG_DATA_HOME=" + home.path() + "/data",
                   "XDG_CONFIG_HOME=" + home.path() + "/config", "QT_QPA_PLATFORM=xcb"});
    if (!waitForMainWindow(connection)) {
        failure = "no main window: " + process.log();
        return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    megabytes = residentMegabytes(process.pid());
    cpu = cpuMilliseconds(process.pid());
    keepMemoryMap(process.pid());
    process.stop();
    return seconds;
}

enum class Folder { Fresh, Prepared };

void startUntilMapped(benchmark::State& state, const std::vector<std::string>& argv, Folder folder) {
    xcb_connection_t* connection = xcb_connect(server->display().c_str(), nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    double megabytes = 0;
    double cpu = 0;
    std::string failure;
    auto prepared = std::make_unique<testsupport::TempDir>();
    if (folder == Folder::Prepared && startOnce(connection, argv, *prepared, megabytes, cpu, failure) < 0) {
        state.SkipWithError(failure.c_str());
    }
    for (auto _ : state) {
        std::unique_ptr<testsupport::TempDir> fresh;
        if (folder == Folder::Fresh) {
            fresh = std::make_unique<testsupport::TempDir>();
        }
        const double seconds = startOnce(connection, argv, fresh ? *fresh : *prepared, megabytes, cpu, failure);
        if (seconds < 0) {
            state.SkipWithError(failure.c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["rss_mb"] = megabytes;
    state.counters["cpu_ms"] = cpu;
    xcb_disconnect(connection);
}

void BM_StartQuorvalen(benchmark::State& state) { startUntilMapped(state, {QUORVALEN_PROGRAM}, Folder::Fresh); }
void BM_StartQuorvalenWarm(benchmark::State& state) {
    startUntilMapped(state, {QUORVALEN_PROGRAM}, Folder::Prepared);
}
void BM_StartBareQtAnchor(benchmark::State& state) {
    startUntilMapped(state, {STARTUP_ANCHOR_PROGRAM}, Folder::Fresh);
}
void BM_StartBareQtSharingGl(benchmark::State& state) {
    startUntilMapped(state, {STARTUP_ANCHOR_PROGRAM, "--share-gl"}, Folder::Fresh);
}

BENCHMARK(BM_StartQuorvalen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
BENCHMARK(BM_StartQuorvalenWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(10);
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
