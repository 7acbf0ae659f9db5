#pragma once

#include "support/TestSupport.h"

#include <chrono>
#include <string>

namespace testservers {

/// A private PulseAudio daemon for one test: a null sink ("quorvalen_sink", 8 kHz mono) as the default
/// sink, its monitor as the default source, the native protocol on a socket in a temporary folder, and
/// home, runtime and configuration folders of its own, so it neither meets nor disturbs a desktop's
/// server. It also runs as root (CI). Stopped by its process id.
class PulseAudioServer {
public:
    static constexpr const char* kSinkName = "quorvalen_sink";

    PulseAudioServer() = default;
    ~PulseAudioServer();
    PulseAudioServer(const PulseAudioServer&) = delete;
    PulseAudioServer& operator=(const PulseAudioServer&) = delete;

    /// Starts the daemon and waits until it reports that its start-up is complete; false, with the reason in
    /// `failure`, otherwise.
    bool start(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void stop();

    /// The server string clients use ("unix:<socket>"), for PULSE_SERVER.
    const std::string& server() const { return server_; }
    const std::string& socketPath() const { return socket_; }
    std::string log() const { return process_.log(); }
    /// Why the start failed: the folder or the daemon's start, or whether it still runs or how it ended, and
    /// its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }

private:
    testsupport::TempDir dir_;
    testsupport::TestProcess process_;
    std::string socket_;
    std::string server_;
    std::string failure_;
};

}  // namespace testservers
