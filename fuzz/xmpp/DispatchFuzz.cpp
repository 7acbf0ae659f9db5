// Feeds arbitrary bytes to a connection's dispatcher the way the read loop does: UTF-8 decoding, framing
// into elements, then every rule for presence, message and iq, the result parsers and the automatic
// answers (written to a stream that is not connected, so they fail and report through the listener). The
// listener prints every argument, which reads every view the dispatcher hands out. Each "$ID" in the input
// becomes the id of a request registered before, so answers to pending requests are reached too.
#include "EventLineListener.h"
#include "support/ChunkedInputStream.h"

#include "base/Utf8Decoder.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/StanzaReader.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace quorvalen;

namespace {

class Engine : public FastXmpp {
public:
    Engine(FastXmppListener* listener, const XmppConnectionSettings& settings)
        : FastXmpp(listener, String(u"tls_always"), false, settings) {}
    using FastXmpp::dispatch;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One engine and one reader for the whole run, as for a connection: making them (a thread, a 512 KB
    // buffer) would cost more than most inputs.
    // Making each event's line reads every argument; the line itself is not needed.
    static EventLineListener listener([](const std::string&) {});
    static Engine* engine = [] {
        XmppConnectionSettings settings;
        settings.username = u"alice@localhost";
        settings.botJid = u"service@localhost";
        return new Engine(&listener, settings);
    }();
    static StanzaReader reader;

    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::pair<String, String>> requests;
    const std::string marker = "$ID";
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at)) {
        const int n = static_cast<int>(requests.size());
        String to(n % 3 == 0 ? "" : n % 3 == 1 ? "a@b" : "localhost");
        String id = engine->addPending(FastXmpp::kDiscoItems + n % 8, to);
        bytes.replace(at, marker.size(), id.toUtf8());
        at += static_cast<size_t>(id.length());
        requests.emplace_back(id, to);
    }
    // The first byte picks how the socket cuts the data.
    testsupport::ChunkedInputStream source(bytes, size == 0 ? 1 : 1 + data[0] % 64);
    Utf8Decoder decoder;
    decoder.reset(&source);
    reader.reset(&decoder);
    XmlElement stanza;
    while (reader.next(stanza)) {
        engine->dispatch(stanza);
    }
    // Requests left unanswered would pile up from input to input.
    for (const auto& [id, to] : requests) {
        engine->takePending(id, to);
    }
    return 0;
}
