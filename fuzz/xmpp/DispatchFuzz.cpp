// Feeds arbitrary bytes to a connection's dispatcher the way the read loop does: UTF-8 decoding, framing
// into elements, then every rule for presence, message and iq, the result parsers and the automatic
// answers (written to a stream that is not connected, so they fail and report through the listener). The
// listener prints every argument, which reads every view the dispatcher hands out. Each "$ID" in the input
// becomes the id of a request registered before, so answers to pending requests are reached too.
#include "support/ChunkedInputStream.h"

#include "EventLineListener.h"
#include "base/Utf8Decoder.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/StanzaReader.h"

#include <cstdint>
#include <string>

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
    size_t printed = 0;
    EventLineListener listener([&](const std::string& line) { printed += line.size(); });
    XmppConnectionSettings settings;
    settings.username = u"alice@localhost";
    settings.botJid = u"service@localhost";
    Engine engine(&listener, settings);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string marker = "$ID";
    int requests = 0;
    for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at)) {
        const char* to = requests % 3 == 0 ? "" : requests % 3 == 1 ? "a@b" : "localhost";
        std::string id = engine.addPending(FastXmpp::kDiscoItems + requests % 8, String(to)).toUtf8();
        bytes.replace(at, marker.size(), id);
        at += id.size();
        ++requests;
    }
    // The first byte picks how the socket cuts the data.
    testsupport::ChunkedInputStream source(bytes, size == 0 ? 1 : 1 + data[0] % 64);
    Utf8Decoder decoder;
    decoder.reset(&source);
    StanzaReader reader;
    reader.reset(&decoder);
    XmlElement stanza;
    while (reader.next(stanza)) {
        engine.dispatch(stanza);
    }
    return printed == static_cast<size_t>(-1);
}
