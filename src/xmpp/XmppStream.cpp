/*
 * Runs the client side of an XMPP stream over one socket connection. Incoming bytes pass from the
 * connection through the decoder to the reader, which yields one element at a time; outgoing text
 * is encoded and written straight to the connection. After a connect, `resetInput` has to come
 * before `open`, which sends the header and then reads the server's header and features in that
 * order. The mutex guards the mechanisms and the stream id.
 */
#include "XmppStream.h"

#include "base/XmlEscape.h"

namespace quorvalen {

namespace {

const char* const kStreamsNamespace = "http://etherx.jabber.org/streams";
const char* const kCompressFeatureNamespace = "http://jabber.org/features/compress";
const char* const kTlsNamespace = "urn:ietf:params:xml:ns:xmpp-tls";

}  // namespace

XmppStream::XmppStream() = default;

XmppStream::~XmppStream() {
    connection_.close();
}

void XmppStream::resetInput() {
    // The decoder gets its source first, then the reader is set on the decoder, so neither stage
    // carries leftovers into the new connection.
    decoder_.reset(&connection_);
    reader_.reset(&decoder_);
}

bool XmppStream::isValidDomain(const String& domain) {
    // The limit counts UTF-8 bytes, not characters: 512 letters of two bytes make 1024 and are
    // refused.
    if (domain.isEmpty() || domain.encodeUtf8().length() > 1023) {
        return false;
    }
    for (char16_t unit : domain.units()) {
        if (unit <= 0x20 || unit == 0x7F || unit == u'@' || unit == u'/' || unit == u'<' || unit == u'>' ||
            unit == u'&' || unit == u'\'' || unit == u'"') {
            return false;
        }
    }
    return true;
}

int XmppStream::open(const String& domain) {
    // Cleared before anything can fail, so a failed open leaves no offers of the stream before;
    // mechanisms pile up until `clearMechanisms`.
    zlibOffered_ = false;
    starttlsOffered_ = false;
    if (!isValidDomain(domain)) {
        return -1;
    }
    int sent = send("<stream:stream to='" + xmlEscape(domain) +
                    "' version='1.0' xmlns='jabber:client' xmlns:stream='" + kStreamsNamespace + "'>");
    if (sent != 0) {
        return sent;
    }
    XmlElement header;
    if (readElement(header) != 0) {
        return -1;
    }
    if (header.name() != String("stream")) {
        return -1;
    }
    String id = header.attribute("id");
    if (!id.isEmpty()) {
        std::lock_guard<std::mutex> hold(mutex_);
        streamId_ = id;
    }
    XmlElement features;
    if (readElement(features) != 0) {
        return -1;
    }
    if (features.name() != String("features")) {
        return -1;
    }
    readFeatures(features);
    return 0;
}

void XmppStream::readFeatures(XmlElement features) {
    XmlElement mechanisms = features.child("mechanisms");
    XmlElement mechanism;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        while (mechanisms.nextChild(mechanism)) {
            // The map serves as a set: `hasMechanism` looks at the key alone.
            mechanisms_[mechanism.text()] = String("1");
        }
    }
    XmlElement compression = features.child("compression");
    if (compression.attribute("xmlns") == String(kCompressFeatureNamespace)) {
        XmlElement method;
        while (compression.nextChild(method)) {
            if (method.text() == String("zlib")) {
                zlibOffered_ = true;
                break;
            }
        }
    }
    if (features.child("starttls").attribute("xmlns") == String(kTlsNamespace)) {
        starttlsOffered_ = true;
    }
}

int XmppStream::send(const String& text) {
    std::string bytes = text.toUtf8();
    int result = connection_.write(bytes.data(), 0, static_cast<int>(bytes.size()));
    return result < 0 ? result : 0;
}

int XmppStream::readElement(XmlElement& out) {
    return reader_.next(out) ? 0 : -1;
}

void XmppStream::close() {
    // The exchange lets one caller through even when several threads close at once; the socket
    // itself stays open until the destructor.
    if (!closed_.exchange(true)) {
        send("<presence type='unavailable'/></stream:stream>");
    }
}

bool XmppStream::hasMechanism(const String& name) const {
    std::lock_guard<std::mutex> hold(mutex_);
    return mechanisms_.count(name) != 0;
}

void XmppStream::clearMechanisms() {
    std::lock_guard<std::mutex> hold(mutex_);
    mechanisms_.clear();
}

String XmppStream::getStreamId() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return streamId_;
}

}  // namespace quorvalen
