#include "FakeVandrelMedia.h"
#include "ManagerPair.h"

#include "call/VandrelSession.h"

#include <atomic>
#include <string>
#include <thread>

namespace {

std::string idOf(int n) {
    return "8884000" + std::to_string(1000 + n);
}

std::string initiate(int n) {
    return "<session xmlns='http://www.google.com/session' type='initiate' id='" + idOf(n) +
           "' initiator='p@example.org/p'><description><payload-type id='0' "
           "name='PCMU'/></description></session>";
}

}  // namespace

// The XMPP thread brings calls, candidates and hang-ups while another thread hangs the same calls up, a third
// holds sessions through FindSession and the manager thread removes ended ones: every IQ is answered once,
// every call made released once, and the table empties.
TEST(ManagerRaceTest, StanzasHangUpsAndRemovalsTogether) {
    ManualVandrelClock clock;
    FakeVandrelMediaFactory media;
    ZConnection connection(false);
    VandrelContext context(&connection);
    context.SetClock(&clock);
    context.SetMediaFactory(&media);
    context.SetBindAddress("127.0.0.2");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    PairEnd end("me@example.org/r", [](PairStanza) {});
    VandrelManager manager(context, &end);
    constexpr int kCalls = 40;
    std::atomic<int> fed{0};

    std::thread xmpp([&] {
        for (int n = 0; n < kCalls; ++n) {
            const std::string id = idOf(n);
            manager.OnSession(initiate(n).c_str(), ("i" + std::to_string(n)).c_str(), "p@example.org/p",
                              "me");
            const std::string candidates =
                "<session type='candidates' id='" + id +
                "'><candidate name='rtp' protocol='udp' address='127.0.0.9' port='9'"
                " username='AbCdEfGhIjKlMnOp'/></session>";
            manager.OnSession(candidates.c_str(), ("c" + std::to_string(n)).c_str(), "p@example.org/p", "me");
            manager.OnSession(("<session type='terminate' id='" + id + "'/>").c_str(),
                              ("t" + std::to_string(n)).c_str(), "p@example.org/p", "me");
            fed = n + 1;
        }
    });
    std::thread ui([&] {
        while (fed.load() < kCalls) {
            const int n = fed.load();
            manager.Terminate(idOf(n).c_str());
            manager.MuteMicrophone(idOf(n).c_str(), true);
        }
    });
    std::thread holder([&] {
        while (fed.load() < kCalls) {
            auto held = manager.FindSession(idOf(fed.load()).c_str());
            manager.CheckSessions();
        }
    });
    xmpp.join();
    ui.join();
    holder.join();

    ASSERT_TRUE(eventually([&] { return manager.CountSessions() == 0; }, std::chrono::seconds(30)));
    // Ended sessions keep their slot until removed, so a burst of calls may meet a full table.
    int incoming = 0;
    int releases = 0;
    int answers = 0;
    for (const std::string& line : end.lines()) {
        incoming += line.rfind("incoming ", 0) == 0 ? 1 : 0;
        releases += line.rfind("released ", 0) == 0 ? 1 : 0;
        answers += line.rfind("result ", 0) == 0 || line.rfind("error ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GE(incoming, 10);
    EXPECT_EQ(releases, incoming);
    EXPECT_EQ(answers, 3 * kCalls);
}
