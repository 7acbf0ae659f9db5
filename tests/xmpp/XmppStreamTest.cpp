/*
 * Runs the XMPP stream against a scripted fake server on the loopback address and checks what it
 * remembers of headers and features, which domains it takes and how reading ends. Each test writes
 * the server's script first, joins the stream's connection to the server with `connect`, and only
 * then opens the stream. Opening and reading give 0 for success and -1 for failure.
 */
#include "XmppTestSupport.h"

#include "xmpp/XmppStream.h"

#include <gtest/gtest.h>

namespace {

using quorvalen::String;
using quorvalen::XmppStream;
using testservers::FakeXmppServer;
namespace fake = testservers::fake;

// Starts the server, so its script has to be complete before the call. False when the server does
// not start or the connection fails. The network is static because the streams are given its
// address: one object serves every test and outlives their streams.
bool connect(XmppStream& stream, FakeXmppServer& server) {
    static ZConnection network(false);
    stream.connection().setNetwork(&network);
    if (!server.start() ||
        stream.connection().connect(u"127.0.0.1", String::number(server.port()), false, u"localhost") != 0) {
        return false;
    }
    stream.resetInput();
    return true;
}

// The three flags are the answers expected from the stream once `features` has been read; `name`
// only labels a failure.
struct FeaturesCase {
    const char* name;
    std::string features;
    bool plain;
    bool zlib;
    bool starttls;
};

// What the features offer is read by local names and exact namespaces; later features add mechanisms but
// never remove one.
TEST(XmppStreamTest, RecordsWhatTheFeaturesOffer) {
    // The method looked for stands second, so a reader that stops at the first method (lzw) would
    // miss it.
    const std::string zlib =
        "<compression xmlns='http://jabber.org/features/compress'><method>lzw</method>"
        "<method>zlib</method></compression>";
    const FeaturesCase cases[] = {
        {"everything", fake::starttlsFeature() + fake::mechanismsFeature({"PLAIN", "DIGEST-MD5"}) + zlib,
         true, true, true},
        {"compression in another namespace",
         "<compression xmlns='urn:example:compress'><method>zlib</method></compression>", false, false,
         false},
        {"starttls in another namespace", "<starttls xmlns='urn:example:tls'/>", false, false, false},
        {"prefixed elements",
         "<s:starttls xmlns:s='urn:ietf:params:xml:ns:xmpp-tls' xmlns='urn:ietf:params:xml:ns:xmpp-tls'/>"
         "<m:mechanisms "
         "xmlns:m='urn:ietf:params:xml:ns:xmpp-sasl'><m:mechanism>PLAIN</m:mechanism></m:mechanisms>",
         true, false, true},
    };
    // A new server and stream for each case: mechanisms pile up over the features a stream reads,
    // so a shared stream would carry PLAIN from the first case into the second.
    for (const FeaturesCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeXmppServer server;
        server.expect("<stream:stream").send(fake::streamHeader() + fake::features(c.features));
        XmppStream stream;
        ASSERT_TRUE(connect(stream, server));
        ASSERT_EQ(stream.open(u"localhost"), 0) << server.failure();
        EXPECT_EQ(stream.hasMechanism(u"PLAIN"), c.plain);
        EXPECT_EQ(stream.zlibOffered(), c.zlib);
        EXPECT_EQ(stream.starttlsOffered(), c.starttls);
        // Mechanism names are compared with their case, so the lower-case name is absent even
        // where PLAIN was offered.
        EXPECT_FALSE(stream.hasMechanism(u"plain"));
    }
}

// A header behind a declaration and a comment is accepted; a second header without an id keeps the first
// id; features without mechanisms leave the earlier ones; the stream is closed once.
TEST(XmppStreamTest, ReopensKeepWhatLaterHeadersLeaveOut) {
    FakeXmppServer server;
    // The first step spells out the whole opening header, which pins the attributes the stream
    // sends and their order. The last step needs the unavailable presence and the stream end back
    // to back.
    server
        .expect(
            "<stream:stream to='localhost' version='1.0' xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams'>")
        .send(
            "<?xml version='1.0'?><!-- welcome --><stream:stream xmlns='jabber:client' "
            "xmlns:stream='http://etherx.jabber.org/streams' id='first' version='1.0'>" +
            fake::features(fake::mechanismsFeature({"PLAIN"})))
        .expect("<stream:stream")
        .send(
            "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' "
            "version='1.0'><stream:features/>")
        .expect("<presence type='unavailable'/></stream:stream>");
    XmppStream stream;
    ASSERT_TRUE(connect(stream, server));
    ASSERT_EQ(stream.open(u"localhost"), 0) << server.failure();
    EXPECT_EQ(stream.getStreamId().toUtf8(), "first");
    // The second answer has neither an id nor mechanisms, so the id and PLAIN found after it can
    // only come from the first.
    ASSERT_EQ(stream.open(u"localhost"), 0) << server.failure();
    EXPECT_EQ(stream.getStreamId().toUtf8(), "first");
    EXPECT_TRUE(stream.hasMechanism(u"PLAIN"));
    stream.clearMechanisms();
    EXPECT_FALSE(stream.hasMechanism(u"PLAIN"));
    stream.close();
    stream.close();
    // Waiting for the script's end makes sure the closing text has arrived before the connection
    // goes and the received text is read.
    ASSERT_TRUE(server.waitFinished()) << server.failure();
    stream.connection().close();
    std::string sent = server.received();
    // Equal first and last positions mean a single stream end, although two closes were asked for.
    // They would also be equal if none were found, but the script's last step has already required
    // one.
    EXPECT_EQ(sent.find("</stream:stream>"), sent.rfind("</stream:stream>")) << sent;
}

// The open fails on anything but a header followed by features, and on a domain that is not one.
TEST(XmppStreamTest, OpenFailsOnAnythingButHeaderAndFeatures) {
    const std::pair<const char*, std::string> answers[] = {
        {"a stream error", fake::streamHeader() + "<stream:error><conflict/></stream:error>"},
        {"no header", "<features/>"},
        {"the stream ends", fake::streamHeader() + "</stream:stream>"},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        FakeXmppServer server;
        server.expect("<stream:stream").send(answer);
        XmppStream stream;
        ASSERT_TRUE(connect(stream, server));
        EXPECT_EQ(stream.open(u"localhost"), -1);
    }
    // The quote and the angle bracket would break the header, where the domain stands in a
    // single-quoted attribute; the at sign and the slash separate the other parts of a JID.
    for (const char16_t* domain : {u"", u"a b", u"x'y", u"a@b", u"a/b", u"a<b"}) {
        EXPECT_FALSE(XmppStream::isValidDomain(domain)) << String(domain).toUtf8();
    }
    // 1024 bytes is one more than the 1023 XMPP allows for a domain.
    EXPECT_FALSE(XmppStream::isValidDomain(String::fromUtf8(std::string(1024, 'a'))));
    EXPECT_TRUE(XmppStream::isValidDomain(u"xn--bcher-kva.example"));
    EXPECT_TRUE(XmppStream::isValidDomain(u"b\u00fccher.example"));
}

// The server's stream end stops reading: later reads fail at once.
TEST(XmppStreamTest, ServerStreamEndEndsReading) {
    FakeXmppServer server;
    // The message and the stream end follow the features in one send, so they may already have
    // been received when the open returns; the reads must still find them.
    server.expect("<stream:stream").send(fake::greeting(false, {}) + "<message/></stream:stream>");
    XmppStream stream;
    ASSERT_TRUE(connect(stream, server));
    ASSERT_EQ(stream.open(u"localhost"), 0);
    quorvalen::XmlElement element;
    EXPECT_EQ(stream.readElement(element), 0);
    // The element still holds the message from the read before, so the null check below shows that
    // a failed read empties it.
    EXPECT_EQ(stream.readElement(element), -1);
    EXPECT_TRUE(element.isNull());
    EXPECT_EQ(stream.readElement(element), -1);
}

}  // namespace
