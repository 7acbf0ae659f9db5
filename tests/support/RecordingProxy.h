#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace testsupport {

/// A TCP relay on 127.0.0.1 for tests that must see the bytes of a connection as they travel: it accepts
/// one client on a free port, connects it to 127.0.0.1:targetPort, passes the bytes both ways unchanged and
/// keeps a copy of each direction. When either side closes, the other is closed too. Everything ends when
/// the object goes.
class RecordingProxy {
public:
    explicit RecordingProxy(int targetPort) : targetPort_(targetPort) {}
    ~RecordingProxy();
    RecordingProxy(const RecordingProxy&) = delete;
    RecordingProxy& operator=(const RecordingProxy&) = delete;

    /// Listens and starts relaying in the background; false when no port could be had.
    bool start();
    int port() const { return port_; }
    /// What the client sent, and what the server sent, so far.
    std::string fromClient() const;
    std::string fromServer() const;

private:
    void relay();

    int targetPort_;
    int port_ = 0;
    int listenFd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::string fromClient_;
    std::string fromServer_;
    std::thread thread_;
};

}  // namespace testsupport
