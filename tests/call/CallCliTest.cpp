#include "servers/ProsodyServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CALL_CLI
#error "CALL_CLI must name the call-cli program"
#endif

namespace {

using namespace std::chrono_literals;

/// One call-cli process whose standard input is a FIFO the test writes commands into.
class Phone {
public:
    Phone(testsupport::TempDir& dir, const std::string& name)
        : fifo_(dir.file(name + ".in")), log_(dir.file(name)) {}
    ~Phone() {
        if (input_ >= 0) {
            close(input_);
        }
    }
    bool start(const testservers::ProsodyServer& server, const std::string& jid, const std::string& password,
               const std::string& bind, bool autoAnswer) {
        if (mkfifo(fifo_.c_str(), 0600) != 0) {
            return false;
        }
        const std::string command = "exec " + std::string(CALL_CLI) + " --jid '" + jid +
                                    "' --host 127.0.0.1 --port " + std::to_string(server.starttlsPort()) +
                                    " --encryption tls_always --ca " + server.caFile() + " --bind " + bind +
                                    (autoAnswer ? " --auto-answer" : "") + " < " + fifo_;
        if (!process_.start({"sh", "-c", command}, log_, {"CALL_CLI_PASSWORD=" + password})) {
            return false;
        }
        input_ = open(fifo_.c_str(), O_WRONLY);  // returns once the shell has opened its end
        return input_ >= 0;
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(input_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    bool waitFor(const std::string& text) { return testsupport::waitForOutput(process_, text, 20s); }
    /// The rest of the first output line that starts with the prefix.
    std::string lineAfter(const std::string& prefix) {
        const std::string log = process_.log();
        const size_t at = log.find(prefix);
        if (at == std::string::npos) {
            return {};
        }
        const size_t start = at + prefix.size();
        return log.substr(start, log.find('\n', start) - start);
    }
    std::string log() const { return process_.log(); }

private:
    std::string fifo_;
    std::string log_;
    testsupport::TestProcess process_;
    int input_ = -1;
};

// A calls B (whose node is not ASCII) over Prosody: B sees the call with the JID intact and answers, A
// hears the answer, candidates pass both ways, and A's hang-up releases both ends.
TEST(CallCliTest, TwoClientsCallAnswerAndHangUp) {
    testservers::ProsodyServer server;
    ASSERT_TRUE(server.start()) << server.log();
    const std::string bob = "bj\xC3\xB8rn";
    ASSERT_TRUE(server.addUser("alice", "alice-secret"));
    ASSERT_TRUE(server.addUser(bob, "bob-secret"));
    testsupport::TempDir dir;
    Phone a(dir, "a");
    Phone b(dir, "b");
    ASSERT_TRUE(b.start(server, bob + "@localhost", "bob-secret", "127.0.0.3", true));
    ASSERT_TRUE(b.waitFor("\njid ")) << b.log();
    ASSERT_TRUE(a.start(server, "alice@localhost", "alice-secret", "127.0.0.2", false));
    ASSERT_TRUE(a.waitFor("\njid ")) << a.log();
    const std::string bobJid = b.lineAfter("\njid ");
    const std::string aliceJid = a.lineAfter("\njid ");
    ASSERT_EQ(bobJid.rfind(bob + "@localhost/", 0), 0u) << bobJid;

    a.send("call " + bobJid);
    ASSERT_TRUE(b.waitFor("OnIncomingCall ")) << b.log();
    const std::string incoming = b.lineAfter("OnIncomingCall ");
    const std::string id = incoming.substr(0, incoming.find(' '));
    EXPECT_EQ(incoming, id + " " + aliceJid);
    EXPECT_TRUE(b.waitFor("auto-answer 1")) << b.log();
    EXPECT_TRUE(a.waitFor("OnOutgoingAccepted " + id + " " + bobJid)) << a.log();
    EXPECT_TRUE(a.waitFor("type='candidates'")) << a.log();
    EXPECT_TRUE(b.waitFor("type='candidates'")) << b.log();
    EXPECT_TRUE(b.waitFor("DoIqSendResult ")) << b.log();

    a.send("hangup");
    EXPECT_TRUE(a.waitFor("OnReleasedCall " + id + " " + bobJid + " 0 0")) << a.log();
    EXPECT_TRUE(b.waitFor("OnReleasedCall " + id + " " + aliceJid + " 1 0")) << b.log();
    a.send("quit");
    b.send("quit");
    EXPECT_TRUE(a.waitFor("result 0")) << a.log();
    EXPECT_TRUE(b.waitFor("result 0")) << b.log();
    EXPECT_EQ(a.log().find("alice-secret"), std::string::npos);
    // Every session IQ was taken: candidates never run ahead of the call they belong to.
    EXPECT_EQ(a.log().find("DoIqSendError"), std::string::npos) << a.log();
    EXPECT_EQ(b.log().find("DoIqSendError"), std::string::npos) << b.log();
}

}  // namespace
