// The call manager port over the real call engine (no network, no media): the engine's events reach the
// controller's side, the session IQs reach the engine, each session keeps the options it was made with, and
// the service's keys are read with care.
#include "app/EngineCallManager.h"
#include "app/ServiceEndpoints.h"
#include "base/XmlDocument.h"
#include "call/VandrelContext.h"
#include "call/VandrelSession.h"
#include "net/Scrambler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace quorvalen;

namespace {

/// Records the engine's events as lines ("outgoing <id> <peer>", "set <to>", "result <id> <to>").
class RecordingEvents : public CallEvents {
public:
    // The kind is the first word and is closed by a space, so waiting for "incoming " does not
    // match an "incoming-video" line.
    void onIncomingCall(const String& id, const String& peer, bool video) override {
        note(std::string(video ? "incoming-video " : "incoming ") + id.toUtf8() + " " + peer.toUtf8());
    }
    void onOutgoingCall(const String& id, const String& peer, bool video) override {
        note(std::string(video ? "outgoing-video " : "outgoing ") + id.toUtf8() + " " + peer.toUtf8());
    }
    void onOutgoingAccepted(const String& id, const String&) override { note("accepted " + id.toUtf8()); }
    void onEstablished(const String& id, const String&) override { note("established " + id.toUtf8()); }
    // Of the two numbers just the first, the reason, goes into the line; the second is dropped.
    void onReleased(const String& id, const String&, int reason, int) override {
        note("released " + id.toUtf8() + " " + std::to_string(reason));
    }
    void onVideoError(const String& id, int code, int) override {
        note("video-error " + id.toUtf8() + " " + std::to_string(code));
    }
    void sendIqResult(const String& iqId, const String& to) override {
        note("result " + iqId.toUtf8() + " " + to.toUtf8());
    }
    void sendIqSet(const String& to, const String&) override { note("set " + to.toUtf8()); }
    void sendIqError(const String& iqId, const String&, const String& condition) override {
        note("error " + iqId.toUtf8() + " " + condition.toUtf8());
    }
    String ownJid() override { return u"alice@example.org/quorvalen"; }

    /// The first line starting with the prefix, waited for (bounded); empty when none came.
    std::string waitLine(const std::string& prefix) {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found;
        // The predicate scans from the oldest line, before sleeping and again after each wake, so
        // a line noted before the wait began still counts. Lines are not consumed: asking twice
        // for one prefix gives the same line. If ten seconds pass without a match, found stays
        // empty.
        wake_.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const std::string& line : lines_) {
                // With start position 0, rfind can match at the beginning of the line alone, which
                // makes this a starts-with test.
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            }
            return false;
        });
        return found;
    }

private:
    void note(const std::string& line) {
        // Shares the mutex with waitLine, so an event arriving on another thread cannot grow the
        // vector while it is being scanned.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        wake_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> lines_;
};

// Cuts out the second word. For "outgoing 123 bob@x" the spaces are at 8 and 12, so substr(9, 3)
// gives "123". An empty line, which is what waitLine returns on a timeout, gives an empty id: npos
// + 1 wraps to 0 and substr clips the huge length. The callers' isEmpty checks rely on that.
String sessionIdOf(const std::string& line) {
    const size_t first = line.find(' ');
    return String::fromUtf8(line.substr(first + 1, line.find(' ', first + 1) - first - 1));
}

// Changes the manager's options between two calls and then reads both sessions. The option sets
// differ in the middle value alone, 2 against 1, and that is the value the two MediaEncryptionMode
// checks compare.
TEST(EngineCallManagerTest, AVideoCallWithoutEncryptionLeavesTheRunningCallsOwn) {
    VandrelContext context(nullptr);
    context.SetBindAddress("127.0.0.1");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
    // Declared before the manager, so it is destroyed after it: the manager reports to this object
    // and must not outlive it.
    RecordingEvents events;
    EngineCallManager manager(context, events);
    manager.setCallOptions(VandrelCallOptions{2, 2, 2});
    ASSERT_TRUE(manager.call(u"bob@example.org/quorvalen", u"PCMY"));
    const String voice = sessionIdOf(events.waitLine("outgoing "));
    ASSERT_FALSE(voice.isEmpty());
    // The peer of the video call announced no encryption.
    manager.setCallOptions(VandrelCallOptions{2, 1, 2});
    ASSERT_TRUE(manager.videoCall(u"carol@example.org/quorvalen", u"PCMU", u"H263"));
    const String video = sessionIdOf(events.waitLine("outgoing-video "));
    ASSERT_FALSE(video.isEmpty());
    // Both lookups are asserted first because the checks below dereference the returned pointers.
    ASSERT_NE(manager.session(voice), nullptr);
    ASSERT_NE(manager.session(video), nullptr);
    EXPECT_EQ(manager.session(voice)->Options().MediaEncryptionMode, 2);
    EXPECT_EQ(manager.session(video)->Options().MediaEncryptionMode, 1);
    // The peer differs from the first call's in letter case alone, so the refusal shows that peers
    // are compared without regard to case. This has to run before the voice session is terminated,
    // while bob still has one.
    EXPECT_FALSE(manager.call(u"BOB@example.org/quorvalen", u"PCMY")) << "one session per peer";
    EXPECT_EQ(manager.terminate(voice), 1);
    EXPECT_FALSE(events.waitLine("released " + voice.toUtf8()).empty());
    // The result tells whether a session was found: 1 for the running call above, 0 for an unknown
    // id.
    EXPECT_EQ(manager.terminate(u"no-such-session"), 0);
    manager.stop();
    // A peer not called before, so the one-session-per-peer rule cannot be what refuses this call.
    EXPECT_FALSE(manager.call(u"dave@example.org/x", u"PCMY")) << "a stopped manager places nothing";
}

TEST(EngineCallManagerTest, APeersSessionIqReachesTheEngineWhichAnswersIt) {
    VandrelContext context(nullptr);
    context.SetBindAddress("127.0.0.1");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.1"}; });
    RecordingEvents events;
    EngineCallManager manager(context, events);
    const XmlDocument initiate(String(
        u"<iq type='set' id='q1' from='bob@example.org/quorvalen' to='alice@example.org/quorvalen'>"
        u"<ses:session xmlns:ses='http://www.google.com/session' type='initiate' id='88800000042' "
        u"initiator='bob@example.org/quorvalen'><description xmlns='http://www.google.com/session/phone'>"
        u"<payload-type xmlns='http://www.google.com/session/phone' id='0' name='PCMU'/></description>"
        u"</ses:session></iq>"));
    // The IQ id q1 and the session id 88800000042 differ on purpose of the checks below: the
    // incoming line must carry the session id, the result line the IQ id.
    ASSERT_TRUE(manager.onSession(initiate));
    EXPECT_EQ(events.waitLine("incoming "), "incoming 88800000042 bob@example.org/quorvalen");
    EXPECT_EQ(events.waitLine("result "), "result q1 bob@example.org/quorvalen");
    // Names the live session and says terminate, but inside an IQ of type result. It must be
    // turned down without ending the session, which the first levels check confirms.
    const XmlDocument result(String(u"<iq type='result' id='q2' from='bob@example.org/quorvalen'>"
                                    u"<session xmlns='http://www.google.com/session' type='terminate' "
                                    u"id='88800000042'/></iq>"));
    EXPECT_FALSE(manager.onSession(result)) << "results carry our own elements";
    int input = -1;
    int output = -1;
    // Just the return value is checked: true for a session that exists, false for an unknown id.
    EXPECT_TRUE(manager.levels(u"88800000042", input, output));
    EXPECT_FALSE(manager.levels(u"other", input, output));
}

TEST(EngineCallManagerTest, TheServicesKeysAreReadOnlyWhenWellFormed) {
    // 32 hex digits make the 16 bytes, and upper and lower case may be mixed.
    EXPECT_TRUE(parseMediaKey(u"000102030405060708090a0B0c0D0e0F").has_value());
    // Spaces around the digits are ignored, and the last pair, ff, lands in byte 15.
    EXPECT_EQ((*parseMediaKey(u" 000102030405060708090a0b0c0d0eff "))[15], 0xFF);
    // In turn: empty, too short, a non-hex last digit, and one byte too many.
    for (const char16_t* bad : {u"", u"0001", u"000102030405060708090a0b0c0d0e0g", u"000102030405060708090a0b0c0d0e0f00"}) {
        EXPECT_FALSE(parseMediaKey(bad).has_value()) << String(bad).toUtf8();
    }
    // The text is read as decimal: 90 is 5 * 16 + 10, hence 0x5A. Zero is a valid key and differs
    // from the empty optional that bad text gives.
    EXPECT_EQ(parseScrambleKey(u"90"), std::optional<std::uint8_t>(0x5A));
    EXPECT_EQ(parseScrambleKey(u"0"), std::optional<std::uint8_t>(0));
    EXPECT_EQ(parseScrambleKey(u"255"), std::optional<std::uint8_t>(255));
    // The value must fit one byte and consist of decimal digits, so 256, a sign, a hex prefix and
    // a hex digit are all refused.
    for (const char16_t* bad : {u"", u"256", u"-1", u"0x5A", u"9a", u"1000"}) {
        EXPECT_FALSE(parseScrambleKey(bad).has_value()) << String(bad).toUtf8();
    }

    VandrelContext context(nullptr);
    ServiceEndpoints endpoints;
    // The bytes descend from ff to 00, so a reversed key would show in the checks of the first and
    // last byte.
    endpoints.mediaKey = u"ffeeddccbbaa99887766554433221100";
    endpoints.relayScrambleKey = u"17";
    applyCallKeys(endpoints, context);
    EXPECT_EQ(context.MediaKey()[0], 0xFF);
    EXPECT_EQ(context.MediaKey()[15], 0x00);
    EXPECT_EQ(GetScrambleKey(), 17);
    // Malformed values leave what was there.
    endpoints.mediaKey = u"not a key";
    // Made of digits but above 255, so it is refused for its range and the key stays 17.
    endpoints.relayScrambleKey = u"300";
    applyCallKeys(endpoints, context);
    EXPECT_EQ(context.MediaKey()[0], 0xFF);
    EXPECT_EQ(GetScrambleKey(), 17);
    // The scramble key is not part of the context but shared by the whole process, so the default
    // is put back for tests that run later. The checks above are EXPECTs, which do not leave the
    // test when they fail.
    SetScrambleKey(kDefaultScrambleKey);
}

}  // namespace
