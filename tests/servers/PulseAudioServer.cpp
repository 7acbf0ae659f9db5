#include "PulseAudioServer.h"

#include <cerrno>
#include <sys/stat.h>

namespace testservers {

PulseAudioServer::~PulseAudioServer() {
    stop();
}

bool PulseAudioServer::start(std::chrono::milliseconds timeout) {
    const std::string home = dir_.file("home");
    const std::string runtime = dir_.file("run");
    failure_.clear();
    for (const std::string& folder : {home, runtime}) {
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            failure_ = "PulseAudio's folder " + folder + " was not made: " + testsupport::errnoText(errno);
            return false;
        }
    }
    socket_ = dir_.file("native");
    server_ = "unix:" + socket_;
    // -n: no default.pa, so only the modules below load (no hardware, no D-Bus, no X11 modules). The
    // daemon warns when started as root outside system mode but runs; it gets no real-time priority and
    // asks for none.
    const std::vector<std::string> argv = {
        "pulseaudio",
        "-n",
        "--daemonize=no",
        "--system=no",
        "--exit-idle-time=-1",
        "--disallow-exit",
        "--use-pid-file=no",
        "--realtime=no",
        "--high-priority=no",
        "--log-target=stderr",
        "--log-level=info",
        "-L",
        std::string("module-null-sink sink_name=") + kSinkName + " rate=8000 channels=1 format=s16le",
        "-L",
        "module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
    };
    const std::vector<std::string> env = {
        "HOME=" + home,
        "XDG_RUNTIME_DIR=" + runtime,
        "XDG_CONFIG_HOME=" + dir_.file("home/.config"),
        "DBUS_SESSION_BUS_ADDRESS=disabled:",
        "DISPLAY=",
    };
    if (!process_.start(argv, dir_.file("pulseaudio.log"), env)) {
        return false;
    }
    return testsupport::waitForOutput(process_, "Daemon startup complete.", timeout);
}

void PulseAudioServer::stop() {
    process_.stop();
}

}  // namespace testservers
