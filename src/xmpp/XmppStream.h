#pragma once

#include "base/String.h"
#include "base/Utf8Decoder.h"
#include "base/XmlElement.h"
#include "xmpp/SocketConnection.h"
#include "xmpp/StanzaReader.h"

#include <atomic>
#include <map>
#include <mutex>

namespace quorvalen {

/// The XML stream of one XMPP connection: owns the socket connection, decodes its UTF-8 into UTF-16 text,
/// frames that text into elements, opens the stream and records what the server's features offer, sends
/// text, and closes the stream once.
///
/// Threads: only the connection's own thread opens, reads and upgrades; `send` may come from any thread
/// (the connection serialises writes); `close` and the connection's `abort` may come from any thread.
class XmppStream {
public:
    XmppStream();
    ~XmppStream();
    XmppStream(const XmppStream&) = delete;
    XmppStream& operator=(const XmppStream&) = delete;

    SocketConnection& connection() { return connection_; }

    /// After each successful connect: reading starts afresh from this connection (anything buffered from
    /// an earlier one is dropped). Mechanisms, stream id and the closed flag stay.
    void resetInput();
    /// Sends the stream header to the domain and reads the server's header and features. 0; -1 when the
    /// domain is not a valid domain name, the answer is not a stream header followed by features (a stream
    /// error in their place, say), or a read fails; a send's negative result.
    int open(const String& domain);
    /// Writes the text as UTF-8 in one piece: 0, or the write's negative result.
    int send(const String& text);
    /// Sets out to the next element and returns 0; -1 (with the zero view) when no element will come any
    /// more. The view is valid until the next read.
    int readElement(XmlElement& out);
    /// Sends the unavailable presence and the stream end, once for the life of the object.
    void close();

    /// True when a stream's features offered the SASL mechanism (exact name).
    bool hasMechanism(const String& name) const;
    /// Forgets the mechanisms offered so far; a TLS upgrade does this, since what came before it was not
    /// protected.
    void clearMechanisms();
    String getStreamId() const;
    bool zlibOffered() const { return zlibOffered_; }
    bool starttlsOffered() const { return starttlsOffered_; }
    /// Set when the last read ended because one element outgrew the reader's limit.
    bool overflowed() const { return reader_.overflowed(); }

    /// A domain that may go into the stream header: 1 to 1023 UTF-8 bytes, no white space or control
    /// characters, none of @ / < > & ' " (so it can be neither a JID nor markup).
    static bool isValidDomain(const String& domain);

private:
    void readFeatures(XmlElement features);

    SocketConnection connection_;
    Utf8Decoder decoder_;
    StanzaReader reader_;
    mutable std::mutex mutex_;  // mechanisms and stream id, read by other threads
    std::map<String, String> mechanisms_;
    String streamId_;
    bool zlibOffered_ = false;
    bool starttlsOffered_ = false;
    std::atomic<bool> closed_{false};
};

}  // namespace quorvalen
