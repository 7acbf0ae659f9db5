#pragma once

#include <string>
#include <vector>

namespace testservers {
class SlixmppPeer;
}

namespace demo {

/// Watches the server's side of the demo through bob's client and tells the user what it sees: alice signing
/// in (the first time bob sees her available since the watch was made; alice's own peer was online for a
/// moment earlier, while her contacts were made) and every chat message bob receives.
///
/// Thread: the thread that drives the peer. The peer must outlive the watch.
class BobWatch {
public:
    explicit BobWatch(const testservers::SlixmppPeer& bob);

    /// Reads bob's new lines and returns a sentence for each worth telling: "bob sees <full JID> available"
    /// (then " (<show>)" and ": <status>" when alice sent them) and "bob received from <JID>: <text>".
    std::vector<std::string> poll();
    /// Whether bob has seen alice available.
    bool aliceSeen() const { return aliceSeen_; }

private:
    const testservers::SlixmppPeer& bob_;
    size_t read_;
    bool aliceSeen_ = false;
};

/// The sentence for a presence line of the peer ("presence <from> <type> <show> <status>"): "<from>
/// <type>", then " (<show>)" unless the show is "-", then ": <status>" unless it is empty.
std::string describePresence(const std::string& line);

}  // namespace demo
