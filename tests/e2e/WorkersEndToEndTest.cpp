// The program's worker threads end to end against Prosody and the HTTPS stand-in of the maker's web site:
// the own service's address list, the update check with its signed installer and the restart, and the
// crash upload.
#include "e2e/E2eSession.h"
#include "e2e/RunningProgram.h"
#include "support/EventLoopSupport.h"
#include "support/HttpsStandIn.h"
#include "support/Screenshots.h"
#include "support/SigningKey.h"
#include "support/TestSupport.h"

#include "app/ChatWindowView.h"
#include "app/ConnectionControl.h"
#include "app/MainForm.h"
#include "app/MainFormServices.h"
#include "app/UpdateCheck.h"
#include "base/DataFolders.h"
#include "base/ProgramInfo.h"
#include "data/ConfigFile.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatView.h"
#include "ui/views/ProgramMainForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCryptographicHash>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

using namespace quorvalen;
using namespace std::chrono_literals;
using testsupport::HttpsStandIn;
using Reply = testsupport::HttpsStandIn::Reply;

namespace {

const std::string kCheck = "GET /tools/get/needupdate_win32.cgi";
const std::string kInstaller = "POST /tools/get/win32/";
const std::string kManifest = "GET /tools/get/win32.manifest";
const std::string kManifestSignature = "GET /tools/get/win32.manifest.sig";

/// Writes the update manifest of the installer offering that version to the path, and signs it.
bool writeSignedManifest(const testsupport::SigningKey& key, const std::string& path,
                         const std::string& version, const std::string& installer) {
    // Size and digest are both taken from the installer's bytes on disk, so the file must have its
    // final content before the manifest is written.
    const std::string bytes = testsupport::readFile(installer);
    const std::string digest =
        QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
            .toHex()
            .toStdString();
    // The signature covers the finished manifest file, hence the write comes first and a failed
    // write skips the signing. The signature lands beside it under the same name plus ".sig".
    return testsupport::writeFile(path, "quorvalen-update 1\nversion " + version + "\nsize " +
                                            std::to_string(bytes.size()) + "\nsha256 " + digest + "\n") &&
           key.sign(path, path + ".sig");
}

class WorkersEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(session_.start()) << session_.failure();
        ASSERT_TRUE(site_.start(*session_.server().ca())) << site_.failure();
    }
    // The restart after an install runs Exit, which ends the program's loops; later loops would return at
    // once.
    void TearDown() override { testsupport::clearQuit(); }
    /// The endpoint file with the stand-in as the maker's site, and the update key when given.
    void writeEndpoints(const std::string& updateKey = std::string()) {
        std::string key;
        for (const char c : updateKey) {
            key += c == '\n' ? std::string("\\n") : std::string(1, c);  // one line, as the file holds it
        }
        // Without a key the updateKey line is left out entirely rather than written empty, which
        // is the state the first part of the update test needs.
        e2e::E2eSession::writeEndpoints("botJid=service@localhost\r\nsiteBase=" + site_.url("/") + "\r\n" +
                                        (key.empty() ? std::string() : "updateKey=" + key + "\r\n"));
    }
    // Reaps finished workers before counting, since the count would otherwise still include
    // threads that are done but not yet collected. Written to be polled from runUntil.
    static bool workersEnded(MainForm& form) {
        form.workers().reapWorkers();
        return form.workers().size() == 0;
    }

    e2e::E2eSession session_;
    HttpsStandIn site_;
};

TEST_F(WorkersEndToEndTest, OwnServiceAccountFetchesTheAddressListAndSignsInOverDirectTls) {
    // The page offers the local server's direct TLS port, which varies with the session, so a
    // successful sign-in shows that the fetched address was really used.
    const std::string list =
        "<html><body><p>addresses: 127.0.0.1:" + std::to_string(session_.server().directTlsPort()) +
        "<br></p></body></html>";
    site_.setRoutes({{"GET /quorvalen/servers.txt", {200, list}}});
    writeEndpoints();
    writeConfigFile(u"url.txt", String::fromUtf8(site_.url("/quorvalen/servers.txt") + "\r\n"));
    // Blank lines only: no address is on file beforehand, so the one found there later must come
    // from the download.
    writeConfigFile(u"ip.txt", u"\r\n\r\n");
    // A fresh own-service account: no host, port or encryption left from a Jabber account of an earlier test.
    Settings& account = settings();
    account = Settings();
    account.account = u"Quorvalen";
    account.username = u"alice";
    account.password = String::fromUtf8(e2e::E2eSession::kAlicePassword);
    account.rememberPassword = true;
    account.firstRun = false;
    saveSettings();

    // Created only after the endpoint file, address files and settings are in place, because the
    // program starts working with them as soon as it exists.
    e2e::RunningProgram rig;
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); }, 30s))
        << session_.server().log() << site_.log();
    // Compares the whole log, so a second fetch or a request to another page would fail the test
    // too.
    EXPECT_EQ(site_.requests(), std::vector<std::string>{"GET /quorvalen/servers.txt 200"});
    const String port = String::number(session_.server().directTlsPort());
    EXPECT_EQ(getIpList(), (Vector<QuorvalenIp>{{u"127.0.0.1", port}}));
    // The list must reach the file as well as memory, so that it is there for a later start.
    EXPECT_NE(testsupport::readFile(configFolder().toUtf8() + "ip.txt").find("127.0.0.1:" + port.toUtf8()),
              std::string::npos);
    EXPECT_EQ(rig.form().connectionControl().currentServerPort(), port);
    // Bob seeing alice's presence shows that the connection carries traffic, beyond merely
    // reporting itself ready.
    rig.engine().allowAndRequestSubscription(u"bob@localhost");
    EXPECT_TRUE(session_.bob().waitFor("presence alice@localhost/", 10s)) << session_.bob().output();
    rig.panel()->window()->repaint();
    QApplication::processEvents();
    testsupport::saveScreenshot(rig.panel()->window(), QStringLiteral("e2e_own_service_signed_in"));
}

// Runs one program without an update key, then a second with the key through three refused offers
// and one accepted. The accepted install leads on to the restart rule: a housekeeping tick
// restarts the program only once the chat window is closed. The steps build on each other, so
// their order matters.
TEST_F(WorkersEndToEndTest, OnlyASignedInstallerRunsAndTheRestartWaitsForTheChatsToClose) {
    testsupport::TempDir payloads;
    testsupport::SigningKey key(payloads.path());
    ASSERT_TRUE(key.ok());
    const std::string marker = payloads.file("installed");
    const std::string setup = payloads.file("setup");
    // The fake installer is a shell script that writes its arguments to the marker file. The
    // marker's existence therefore proves that it ran, and its content shows with which switches.
    ASSERT_TRUE(testsupport::writeFile(setup, "#!/bin/sh\necho \"$@\" > '" + marker + "'\n"));
    // The manifests of the next major version and of the running one, each signed.
    const std::string running = programVersion().toUtf8();
    // stoi stops at the first dot, so a running version of 7.2.1 gives 7 and the offered one
    // becomes 8.0.0, newer whatever the minor numbers are.
    const std::string next = std::to_string(std::stoi(running) + 1) + ".0.0";
    const std::string newer = payloads.file("newer.manifest");
    const std::string same = payloads.file("same.manifest");
    ASSERT_TRUE(writeSignedManifest(key, newer, next, setup));
    ASSERT_TRUE(writeSignedManifest(key, same, running, setup));
    // Filler bytes that no key produced, used as the signature that must be refused.
    ASSERT_TRUE(testsupport::writeFile(payloads.file("other.sig"), std::string(71, 's')));
    session_.saveAliceAccount();
    int restarts = 0;
    std::atomic<int> installers{0};
    // Changes the services of both programs in this test. The captured counters are locals, so
    // they have to outlive the programs; they do, being declared earlier.
    const auto adjust = [&](MainFormServices& services) {
        services.idleTime = [] { return std::chrono::milliseconds(600000); };  // the user is away
        // Only counts, so the test process is not replaced by a new program when the restart
        // comes.
        services.restartProgram = [&restarts] { ++restarts; };
        // Wraps the real install step, kept in the capture, and counts each call. The counter is
        // atomic because the step runs on a worker thread while the test thread polls it.
        services.installUpdate = [&installers, install = services.installUpdate] {
            ++installers;
            return install();
        };
    };
    // The minute's housekeeping with the update check due ("need_update"), until the installer worker
    // started by its reply is done.
    const auto checkNow = [&](MainForm& form) {
        // The target is taken before the tick, so installs from earlier checks cannot satisfy the
        // wait. After two installs, for example, it waits for the third.
        const int until = installers + 1;
        // Zero makes the last check look long past, so the tick below performs one now instead of
        // waiting for its interval.
        settings().lastCheckForUpdate = 0;
        form.onTimer(MainForm::kTimer130);
        // Both conditions are needed. The worker list can be empty before the install worker
        // starts, and the counter rises before the install step has done its work.
        return e2e::E2eSession::runUntil([&] { return installers >= until && workersEnded(form); });
    };
    const std::string check =
        "GET /tools/get/needupdate_win32.cgi?version=" + programVersion().toUtf8() + " 200";
    const auto offer = [&](const Reply& installer, const std::string& manifest,
                           const std::string& signature) {
        // All four routes are handed over together, so each case states its full offer. The check
        // itself answers "need_update" in each of them, leaving the refusal to the later steps.
        site_.setRoutes({{kCheck, {200, "need_update"}},
                         {kInstaller, installer},
                         {kManifest, Reply::fromFile(200, manifest)},
                         {kManifestSignature, Reply::fromFile(200, signature)}});
    };
    offer(Reply::fromFile(200, setup), newer, newer + ".sig");

    // Without an update key nothing is even downloaded.
    writeEndpoints();
    {
        // The inner block destroys this program before the endpoint file gets its key and the
        // second program starts.
        ProgramMainForm program(adjust);
        ASSERT_TRUE(e2e::E2eSession::runUntil([&] {
            return program.mainForm().connectionState() == ConnectionControl::kReady;
        })) << session_.server().log();
        ASSERT_TRUE(checkNow(program.mainForm()));
        // checkNow returned only after the install step had been called, so the single request
        // shows that the step gave up before contacting the site.
        EXPECT_EQ(site_.requests(), std::vector<std::string>{check});
    }

    writeEndpoints(key.publicPem());
    e2e::RunningProgram rig(adjust);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return rig.ready(); })) << session_.server().log();
    MainForm& form = rig.form();
    const std::string manifestAsked = kManifest + " 200";
    const std::string signatureAsked = kManifestSignature + " 200";
    struct Case {
        const char* name;
        Reply installer;
        std::string manifest;
        std::string signature;
        std::vector<std::string> requests;
    };
    // The expected requests show how far each offer gets. Manifest and signature are fetched
    // first, and the installer is asked for only when both pass. That is why only the missing
    // installer, whose manifest is good, has a POST in its list.
    const std::vector<Case> refused = {
        {"installer missing",
         {404, "no such page"},
         newer,
         newer + ".sig",
         {check, manifestAsked, signatureAsked, "POST /tools/get/win32/ 404"}},
        {"bad signature",
         Reply::fromFile(200, setup),
         newer,
         payloads.file("other.sig"),
         {check, manifestAsked, signatureAsked}},
        // An installer signed for the version that runs, served again: not even downloaded.
        {"not newer",
         Reply::fromFile(200, setup),
         same,
         same + ".sig",
         {check, manifestAsked, signatureAsked}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        offer(c.installer, c.manifest, c.signature);
        // The log grows over the whole test, so the entries from this position on are the ones
        // this case caused.
        const std::size_t before = site_.requests().size();
        ASSERT_TRUE(checkNow(form));
        const std::vector<std::string> all = site_.requests();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  c.requests);
        // Holds for the cases one after another because the accepted offer, the only one that
        // creates the marker, comes after the loop.
        EXPECT_FALSE(std::filesystem::exists(marker));
        EXPECT_FALSE(form.updates().updateInstalled());
    }

    offer(Reply::fromFile(200, setup), newer, newer + ".sig");
    ASSERT_TRUE(checkNow(form));
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return form.updates().updateInstalled(); }));
    // The newline comes from the script's echo; the rest is the exact argument list the program
    // passed.
    EXPECT_EQ(testsupport::readFile(marker), "/SP- /verysilent /noicons /suppressmsgboxes\n");

    // Installed: the next idle minute restarts the program, but not while a chat window is open.
    RosterElement* bob = form.findOrCreateContact(u"bob@localhost");
    form.chats().showChatView(bob, true);
    auto* chat = static_cast<ChatView*>(form.chats().findChatView(bob));
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return chat->isVisible(); }));
    form.onTimer(MainForm::kTimer130);
    // The user counts as idle and the update is installed, so the open chat is what holds the
    // restart back.
    EXPECT_EQ(restarts, 0);
    EXPECT_TRUE(rig.ready());
    QApplication::processEvents();
    testsupport::saveScreenshot(chat->window(),
                                QStringLiteral("e2e_update_installed_restart_waits_for_chat"));

    chat->closeWindow();
    ASSERT_TRUE(WindowStack::all().empty());
    // Remembered so the last check can show that the restarting tick sends nothing more to the
    // site.
    const std::size_t requests = site_.requests().size();
    form.onTimer(MainForm::kTimer130);
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(form.connectionState(), ConnectionControl::kOffline);  // Exit ran
    EXPECT_EQ(site_.requests().size(), requests);
}

TEST_F(WorkersEndToEndTest, CrashFilesAreUploadedOnlyWithSendDebugToDevelopers) {
    writeEndpoints();
    // One route serves both uploads, but the one ending in ".log.gz" gets status 500. A single run
    // thus covers an accepted and a refused file.
    site_.setRoutes({{"POST /tools/crash_upload.cgi", Reply(200, "ok").withStatusFor(".log.gz", 500)}});
    const std::string crashes = crashesFolder().toUtf8();
    const std::string dump = "quorvalen_" + programVersion().toUtf8() + "_0a1b2c_1700000000.dmp";
    const std::string log = "quorvalen_diagnostic_" + programVersion().toUtf8() + "_0a1b2c_1700000001.log";
    ASSERT_TRUE(testsupport::writeFile(crashes + dump, "Quorvalen crash report\nsignal: 11 (SIGSEGV)\n"));
    ASSERT_TRUE(testsupport::writeFile(crashes + log, "diagnostic lines\n"));

    // Off: the program starts without a single request, and the files stay.
    settings().syslogDebugX = false;
    // Saved before the program is constructed, since the choice about uploading is made at its
    // start.
    saveSettings();
    {
        ProgramMainForm program;
        // Checked straight after construction, without running the event loop: with the setting
        // off, no upload worker may have been started at all.
        EXPECT_EQ(program.mainForm().workers().size(), 0u);
    }
    EXPECT_TRUE(site_.requests().empty());
    EXPECT_TRUE(std::filesystem::exists(crashes + dump));
    EXPECT_TRUE(std::filesystem::exists(crashes + log));

    settings().syslogDebugX = true;
    saveSettings();
    ProgramMainForm program;
    // Waiting for the workers to end means that both replies are in and the files have been dealt
    // with before the folder is examined.
    ASSERT_TRUE(e2e::E2eSession::runUntil([&] { return workersEnded(program.mainForm()); })) << site_.log();
    // The order is part of the check: the dump goes up before the log, and the refusal of the log
    // comes second.
    EXPECT_EQ(site_.requests(), (std::vector<std::string>{
                                    "POST /tools/crash_upload.cgi 200 upload=" + dump + ".gz field=file",
                                    "POST /tools/crash_upload.cgi 500 upload=" + log + ".gz field=file"}));
    // Accepted: deleted; refused: kept, compressed, for the next start.
    EXPECT_FALSE(std::filesystem::exists(crashes + dump));
    EXPECT_FALSE(std::filesystem::exists(crashes + dump + ".gz"));
    EXPECT_FALSE(std::filesystem::exists(crashes + log));
    EXPECT_TRUE(std::filesystem::exists(crashes + log + ".gz"));
    for (const std::string& name : {dump + ".gz", log + ".gz"}) {
        EXPECT_EQ(testsupport::runCommand({"gzip", "-t", site_.uploadsFolder() + name}, 30s), 0) << name;
    }
}

}  // namespace
