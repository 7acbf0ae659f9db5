/*
 * Scans what bob's peer has logged since the watch was made for alice's available presence and
 * reports the first match once.
 */
#include "SignInWatch.h"

#include "DemoServer.h"
#include "servers/SlixmppPeer.h"

#include <vector>

namespace demo {

SignInWatch::SignInWatch(const testservers::SlixmppPeer& bob) : bob_(bob), read_(bob.lines().size()) {}

std::string SignInWatch::poll() {
    if (seen_) {
        return std::string();
    }
    const std::vector<std::string> lines = bob_.lines();
    // read_ counts the lines already scanned: with 10 before and 13 now, indexes 10 to 12 are
    // checked.
    for (size_t i = read_; i < lines.size(); ++i) {
        if (isAvailablePresence(lines[i], DemoServer::kAlice)) {
            seen_ = true;
            read_ = lines.size();
            return lines[i].substr(std::string("presence ").size());
        }
    }
    read_ = lines.size();
    return std::string();
}

}  // namespace demo
