#pragma once

#include <string>

namespace testservers {
class SlixmppPeer;
}

namespace demo {

/// Watches the server's side of the demo: whether bob's client has seen alice available since the watch was
/// made (alice's own peer was online for a moment earlier, while her contacts were made).
///
/// Thread: the thread that drives the peer. The peer must outlive the watch.
class SignInWatch {
public:
    explicit SignInWatch(const testservers::SlixmppPeer& bob);

    /// Reads bob's new lines. Returns the presence line without its "presence " (JID, type, show, status)
    /// the first time alice is seen available; "" otherwise.
    std::string poll();
    bool seen() const { return seen_; }

private:
    const testservers::SlixmppPeer& bob_;
    size_t read_;
    bool seen_ = false;
};

}  // namespace demo
