/*
 * Drives a recording subclass through the engine's side of a callback interface and checks what
 * text arrives on the application's side. The engine calls pass ZString bytes, the base class
 * converts them and calls a protected virtual slot, and the slot appends one entry to a shared
 * list, so the first test reads its results by position in that list. Peer JIDs and IQ texts must
 * arrive decoded from UTF-8, while session ids are widened byte for byte so that they can be
 * turned back exactly. The other tests cover the local JID going out, the bare conversion helpers
 * and the release reason names.
 */
#include "support/StringPrinter.h"

#include "call/CallStrings.h"
#include "call/VandrelCallbackWraper.h"
#include "call/VandrelReleaseReason.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvalen;

namespace {

// What reached the application: the slot's name and its arguments.
struct Call {
    std::string slot;
    std::vector<String> strings;
    // Stays empty for slots that carry only text, since record() defaults it.
    std::vector<int> numbers;
};

// The overrides only record; the conversion under test is done by the base class before a slot
// runs.
class RecordingWraper : public VandrelCallbackWraper {
public:
    std::vector<Call> calls;
    String jid = String::fromUtf8("j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.example/\xd0\xa0\xd0\xb5\xd1\x81");

protected:
    void record(const char* slot, std::vector<String> strings, std::vector<int> numbers = {}) {
        calls.push_back({slot, std::move(strings), std::move(numbers)});
    }
    void onVandrelIncomingVideoCall(const String& id, const String& peer) override {
        record("IncomingVideoCall", {id, peer});
    }
    void onVandrelOutgoingVideoCall(const String& id, const String& peer) override {
        record("OutgoingVideoCall", {id, peer});
    }
    void onVandrelVideoError(const String& id, int reason, int detail) override {
        record("VideoError", {id}, {reason, detail});
    }
    void onVandrelUnused9(const String& text) override { record("Unused9", {text}); }
    void onVandrelUnused10(const String& text) override { record("Unused10", {text}); }
    void onVandrelIncomingCall(const String& id, const String& peer) override {
        record("IncomingCall", {id, peer});
    }
    void onVandrelOutgoingCall(const String& id, const String& peer) override {
        record("OutgoingCall", {id, peer});
    }
    void onVandrelIncomingAccepted(const String& id, const String& peer) override {
        record("IncomingAccepted", {id, peer});
    }
    void onVandrelOutgoingAccepted(const String& id, const String& peer) override {
        record("OutgoingAccepted", {id, peer});
    }
    void onVandrelIncomingEstablished(const String& id, const String& peer) override {
        record("IncomingEstablished", {id, peer});
    }
    void onVandrelOutgoingEstablished(const String& id, const String& peer) override {
        record("OutgoingEstablished", {id, peer});
    }
    void onVandrelReleasedCall(const String& id, const String& peer, int reason, int duration) override {
        record("ReleasedCall", {id, peer}, {reason, duration});
    }
    void onVandrelUnused11(const String& first, const String& second) override {
        record("Unused11", {first, second});
    }
    void doIqSendResult(const String& iqId, const String& to) override { record("IqResult", {iqId, to}); }
    // Carries no iq id, unlike the result and error slots: the recipient is strings[0] here but
    // strings[1] in those two.
    void doIqSendSet(const String& to, const String& stanza) override { record("IqSet", {to, stanza}); }
    void doIqSendError(const String& iqId, const String& to, const String& condition) override {
        record("IqError", {iqId, to, condition});
    }
    String getJid() override { return jid; }
};

const char kPeerUtf8[] = "j\xc3\xbcrgen@\xe4\xbe\x8b\xe3\x81\x88.example/\xd0\xa0\xd0\xb5\xd1\x81";
// The literal is split because a hex escape swallows every hex digit after it, so the digits 0001
// would join the escape. The byte 0xE9 followed by '0' is not valid UTF-8, so decoding this id as
// text would damage it.
const char kSessionId[] =
    "888\xe9"
    "0001";  // a peer's session id need not be ASCII

// A non-ASCII peer JID arrives as text in every slot that carries one, the video notifications and the IQ
// texts included; session ids come through byte for byte.
TEST(VandrelCallbackWraperTest, JidsArriveAsTextInEverySlot) {
    RecordingWraper wraper;
    VandrelCallback& engine = wraper;
    const ZString id(kSessionId);
    const ZString peer(kPeerUtf8);
    const ZString stanza((std::string("<session type='initiate' initiator='") + kPeerUtf8 + "'/>").c_str());
    engine.OnIncomingCall(id, peer);
    engine.OnIncomingVideoCall(id, peer);
    engine.OnIncomingAccepted(id, peer);
    engine.OnOutgoingAccepted(id, peer);
    engine.OnOutgoingCall(id, peer);
    engine.OnOutgoingVideoCall(id, peer);
    engine.OnIncomingEstablished(id, peer);
    engine.OnOutgoingEstablished(id, peer);
    engine.OnReleasedCall(id, peer, 3, 42);
    engine.OnUnused11(id, peer);
    engine.DoIqSendResult(ZString("iq-\xc3\xa9"), peer);
    engine.DoIqSendSet(peer, stanza);
    engine.DoIqSendError(ZString("iq-7"), peer, ZString("item-not-found"));
    engine.OnVideoError(id, EndedByNoEncoderAvailable, -3);
    engine.OnUnused9(id);
    engine.OnUnused10(id);

    const String text = String::fromUtf8(kPeerUtf8);
    const String widenedId = String(kSessionId);
    // Same order as the engine calls above, so entry i describes calls[i]. A call inserted up
    // there shifts this list and the fixed indices 8 and 10 to 15 used below.
    const std::vector<std::string> sessionSlots = {
        "IncomingCall",      "IncomingVideoCall",   "IncomingAccepted",    "OutgoingAccepted", "OutgoingCall",
        "OutgoingVideoCall", "IncomingEstablished", "OutgoingEstablished", "ReleasedCall",     "Unused11",
    };
    // Ten session slots, three IQ slots and three single-id slots make 16. It has to be an ASSERT,
    // because the code below indexes up to calls[15].
    ASSERT_EQ(wraper.calls.size(), 16u);
    for (size_t i = 0; i < sessionSlots.size(); ++i) {
        const Call& call = wraper.calls[i];
        EXPECT_EQ(call.slot, sessionSlots[i]);
        ASSERT_EQ(call.strings.size(), 2u) << call.slot;
        EXPECT_EQ(call.strings[0], widenedId) << call.slot;
        EXPECT_EQ(toBytesZString(call.strings[0]).c_str(), std::string(kSessionId)) << call.slot;
        EXPECT_EQ(call.strings[1], text) << call.slot;
    }
    EXPECT_EQ(wraper.calls[8].numbers, (std::vector<int>{3, 42}));
    const Call& result = wraper.calls[10];
    // An iq id is decoded as UTF-8, unlike a session id: the two bytes C3 A9 become one character.
    EXPECT_EQ(result.strings, (std::vector<String>{String::fromUtf8("iq-\xc3\xa9"), text}));
    const Call& set = wraper.calls[11];
    EXPECT_EQ(set.strings[0], text);
    EXPECT_EQ(set.strings[1],
              String::fromUtf8(stanza.c_str()));  // the stanza text decoded, JIDs inside intact
    const Call& error = wraper.calls[12];
    EXPECT_EQ(error.slot, "IqError");
    EXPECT_EQ(error.strings, (std::vector<String>{String("iq-7"), text, String("item-not-found")}));
    EXPECT_EQ(wraper.calls[13].slot, "VideoError");
    EXPECT_EQ(wraper.calls[13].strings[0], widenedId);
    EXPECT_EQ(wraper.calls[13].numbers, (std::vector<int>{EndedByNoEncoderAvailable, -3}));
    EXPECT_EQ(wraper.calls[14].strings[0], widenedId);
    EXPECT_EQ(wraper.calls[15].strings[0], widenedId);
}

TEST(VandrelCallbackWraperTest, LocalJidGoesOutAsUtf8AndEachCallerGetsItsOwnCopy) {
    RecordingWraper wraper;
    VandrelCallback& engine = wraper;
    ZString first = engine.GetJid();
    // Built from the explicit length, so the check also proves that length counts UTF-8 bytes and
    // not characters.
    EXPECT_EQ(std::string(first.c_str(), static_cast<size_t>(first.length)), std::string(kPeerUtf8));
    wraper.jid = String("other@example.org/r");
    const ZString second = engine.GetJid();
    EXPECT_STREQ(second.c_str(), "other@example.org/r");
    EXPECT_STREQ(first.c_str(), kPeerUtf8);  // the earlier answer is not overwritten
    EXPECT_EQ(engine.GetConnection(), nullptr);
}

TEST(VandrelCallbackWraperTest, ConversionsBothWays) {
    const String text = String::fromUtf8(kPeerUtf8);
    EXPECT_STREQ(toUtf8ZString(text).c_str(), kPeerUtf8);
    EXPECT_EQ(decodeZString(ZString(kPeerUtf8)), text);
    // Split for the same reason as kSessionId, since 'b' is a hex digit. The byte 0xFF never
    // occurs in UTF-8, so it becomes U+FFFD while the letters on both sides survive.
    EXPECT_EQ(decodeZString(ZString("a\xff"
                                    "b")),
              String(u"a\uFFFDb"));  // ill-formed bytes do not pass as text
    EXPECT_STREQ(toBytesZString(widenZString(ZString(kSessionId))).c_str(), kSessionId);
    EXPECT_EQ(toUtf8ZString(String()).length, 0);
}

TEST(VandrelCallbackWraperTest, ReleaseReasonNames) {
    // The position is the reason number, so the order must follow the numeric values: 0 is
    // EndedByLocalUser and 15 is EndedByUnknown.
    const char* const names[] = {
        "EndedByLocalUser",
        "EndedByRemoteUser",
        "EndedByRemoteRejected",
        "EndedByTransportFail",
        "EndedByLocalNoAnswer",
        "EndedByRemoteNoAnswer",
        "EndedByCannotStartRTP",
        "EndedByInitFailed",
        "EndedByNoCompatibleVideoCodecs",
        "EndedByNoDecoderAvailable",
        "EndedByCameraReadError",
        "EndedByCameraAccessError",
        "EndedByNoEncoderAvailable",
        "EndedByPlayAudioError",
        "EndedByRecordAudioError",
        "EndedByUnknown",
    };
    for (int reason = 0; reason < 16; ++reason) {
        EXPECT_STREQ(ReleaseReasonName(reason), names[reason]) << reason;
    }
    // Just below the range, just above it and far outside: all share the name of reason 15.
    for (int reason : {-1, 16, 1000}) {
        EXPECT_STREQ(ReleaseReasonName(reason), "EndedByUnknown") << reason;
    }
}

}  // namespace
