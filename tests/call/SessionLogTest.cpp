/*
 * Runs an audio and then a video session on a logging engine and checks that their candidates'
 * user names and passwords stay out of the captured lines. The secrets are copied while the
 * session lives, but the lines are searched only after it is let go, so what it logs on its way
 * out is covered too.
 */
#include "LoggedEngine.h"
#include "SessionFixture.h"

#include <chrono>
#include <thread>

// Log lines leave the machine as syslog datagrams: the own candidates' user names and passwords, which
// are all that binds a connectivity check to the call, show up in them only cut to their prefix.
TEST(SessionLog, OwnUserNamesAndPasswordsAreRedacted) {
    LoggedEngine engine;
    VandrelContext& context = engine.context;
    RecordingCallback callback;
    for (bool video : {false, true}) {
        auto session = VandrelSession::Make(context, &callback, "bob@x/r", "bob@x/r", "s1", video);
        session->SetState(VandrelSession::kStateIncoming);
        ASSERT_TRUE(callback.waitUntil([&] { return callback.stanzas.size() >= (video ? 4u : 1u); }));
        std::vector<std::string> secrets = {session->MyCandidate()->c_username.c_str(),
                                            session->MyCandidate()->c_password.c_str()};
        if (video) {
            secrets.push_back(session->MyVideoCandidate()->c_username.c_str());
            secrets.push_back(session->MyVideoCandidate()->c_password.c_str());
        }
        const char* marker = video ? "My VIDEO RTCP candidate" : "My AUDIO candidate[0]";
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool logged = false;
        // Waiting for the masked line first keeps the test honest: a log without candidate lines
        // would pass the search for secrets below.
        while (!logged && std::chrono::steady_clock::now() < end) {
            for (const std::string& line : engine.lines()) {
                logged |=
                    line.find(marker) != std::string::npos && line.find("********") != std::string::npos;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(logged) << marker;
        session.reset();
        for (const std::string& line : engine.lines()) {
            for (const std::string& secret : secrets) {
                EXPECT_EQ(line.find(secret), std::string::npos) << line;
                // Also catches a line that hides only the start: for "abcdefgh" the prefix "abcd"
                // may appear, but "efgh" may not. This needs secrets longer than four characters,
                // because an empty rest would be found in every line.
                EXPECT_EQ(line.find(secret.substr(4)), std::string::npos) << line;
            }
        }
    }
}
