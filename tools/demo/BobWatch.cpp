/*
 * Turns the line log of bob's peer into sentences for the user. Each poll takes the full list of
 * lines, handles those from read_ on and then moves read_ to the end, so a line is looked at once;
 * this relies on the list only growing. Lines are split word by word, each call moving the
 * position on for the next.
 */
#include "BobWatch.h"

#include "DemoServer.h"
#include "servers/SlixmppPeer.h"

namespace demo {

namespace {

/// The word at `from` up to the next space, and where the text after that space starts.
std::string word(const std::string& line, size_t& from) {
    // After the last word the position becomes line.size(), which find and substr still accept, so
    // missing words come out empty instead of throwing.
    const size_t end = line.find(' ', from);
    std::string found = line.substr(from, end == std::string::npos ? std::string::npos : end - from);
    from = end == std::string::npos ? line.size() : end + 1;
    return found;
}

}  // namespace

std::string describePresence(const std::string& line) {
    size_t at = 0;
    word(line, at);  // "presence"
    const std::string from = word(line, at);
    const std::string type = word(line, at);
    const std::string show = word(line, at);
    const std::string status = line.substr(at);
    std::string sentence = from + " " + type;
    if (!show.empty() && show != "-") {
        sentence += " (" + show + ")";
    }
    if (!status.empty()) {
        sentence += ": " + status;
    }
    return sentence;
}

BobWatch::BobWatch(const testservers::SlixmppPeer& bob) : bob_(bob), read_(bob.lines().size()) {}

std::vector<std::string> BobWatch::poll() {
    std::vector<std::string> sentences;
    const std::vector<std::string> lines = bob_.lines();
    for (size_t i = read_; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Once aliceSeen_ is set, her further presences go on to the message test, fail it and are
        // dropped.
        if (!aliceSeen_ && isAvailablePresence(line, DemoServer::kAlice)) {
            aliceSeen_ = true;
            sentences.push_back("bob sees " + describePresence(line));
        } else if (line.rfind("message ", 0) == 0) {
            // "message <from> <type> <body>"
            size_t at = 0;
            word(line, at);
            const std::string from = word(line, at);
            const std::string type = word(line, at);
            if (type == "chat" || type == "normal") {
                sentences.push_back("bob received from " + from + ": " + line.substr(at));
            }
        }
    }
    read_ = lines.size();
    return sentences;
}

}  // namespace demo
