// A roster of 10,000 contacts and their presences, through the program's own controller and contact list
// against the engine alone, with a local Prosody whose store holds the roster and an external component
// (bench/roster_component.py) whose users are the contacts.
//
// BM_ProgramRoster: the program (controller, main window, contact list) signs in with "show offline" on;
//   figure: from the roster request on the wire (the controller sees the session authenticated; the
//   engine sends the request right after telling it) to the list holding 10,000 rows, refilled and painted
//   once. Counters: the 10,000 available presences settled after the first arrived, the 10,000 unavailable
//   presences settled after the component was told to send them (queue drained, list refilled), and the
//   process's VmRSS with the contacts listed.
// BM_EngineRoster (the anchor): `FastXmpp` with a counting listener; figure: from the engine telling it is
//   authenticated to the roster handed to the listener, counters the last presence of each burst and VmRSS.
// Run each in a process of its own for the memory figures:
//   roster_bench --benchmark_filter=Program ; roster_bench --benchmark_filter=Engine
#include "servers/ProsodyServer.h"
#include "support/TestSupport.h"

#include "app/ConnectionControl.h"
#include "app/DataFolderPreparation.h"
#include "app/FastXmppConnector.h"
#include "app/MainForm.h"
#include "app/ServiceEndpoints.h"
#include "app/XmppConnectionPort.h"
#include "base/XmlElement.h"
#include "data/ConfigFile.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "ui/views/ContactList.h"
#include "ui/views/ProgramMainForm.h"
#include "xmpp/FastXmppNullListener.h"
#include "xmpp/XmppConnectionSettings.h"
#include "xmpp/XmppNames.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace quorvalen;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kContacts = 10000;
constexpr const char* kComponentDomain = "bots.localhost";
constexpr const char* kAlicePassword = "alice-secret";

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double vmRssMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

/// Prosody with alice and her stored roster, the contacts' component, a data folder and the CA trusted.
class Rig {
public:
    bool start() {
        server.enableComponent(kComponentDomain, "roster-bench");
        if (!server.start() || !server.addUser("alice", kAlicePassword)) {
            return fail("Prosody: " + server.log());
        }
        std::vector<testservers::ProsodyServer::RosterEntry> roster;
        for (int i = 0; i < kContacts; ++i) {
            roster.push_back({"u" + std::to_string(i) + "@" + kComponentDomain, "Contact " + std::to_string(i)});
        }
        if (!server.writeRoster("alice", roster)) {
            return fail("roster not written");
        }
        caFile_ = std::make_unique<testsupport::ScopedEnv>("SSL_CERT_FILE", server.caFile().c_str());
        const std::string log = dir_.file("component.out");
        if (!component_.start({"/usr/bin/python3", std::string(QUORVALEN_BENCH_DIR) + "/roster_component.py",
                               "--domain", kComponentDomain, "--secret", "roster-bench", "--port",
                               std::to_string(server.componentPort()), "--user", "alice@localhost", "--count",
                               std::to_string(kContacts)},
                              log)) {
            return fail("component did not start");
        }
        componentLog_ = log;
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (testsupport::readFile(log).find("online") == std::string::npos) {
            if (Clock::now() > until) {
                return fail("component not online: " + testsupport::readFile(log) + server.log());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    /// The component sends every contact's unavailable presence.
    void sendUnavailable() { ::kill(component_.pid(), SIGUSR1); }
    XmppConnectionSettings aliceSettings() const {
        XmppConnectionSettings s;
        s.account = String(u"Jabber");
        s.username = String(u"alice@localhost");
        s.password = String::fromUtf8(kAlicePassword);
        s.host = String(u"127.0.0.1");
        s.port = String::number(server.starttlsPort());
        return s;
    }
    const std::string& failure() const { return failure_; }
    std::string componentOutput() const { return testsupport::readFile(componentLog_); }

    testservers::ProsodyServer server;

private:
    bool fail(const std::string& why) {
        failure_ = why;
        return false;
    }
    testsupport::TempDir dir_;
    std::unique_ptr<testsupport::ScopedEnv> caFile_;
    testsupport::TestProcess component_;
    std::string componentLog_;
    std::string failure_;
};

Rig* rig = nullptr;

/// Delivers events until the condition holds or a minute passed; false then.
bool runUntil(const std::function<bool()>& condition) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// Notes when the widget last began to paint.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* widget) : widget_(widget) { widget_->installEventFilter(this); }
    ~PaintClock() override { widget_->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            last = Clock::now();
            ++paints;
        }
        return false;
    }
    Clock::time_point last;
    int paints = 0;

private:
    QWidget* widget_;
};

int countShown(const MainForm& form, bool online) {
    int n = 0;
    for (const auto& [jid, contact] : form.contacts()) {
        n += (contact->show != 0) == online ? 1 : 0;
    }
    return n;
}

void BM_ProgramRoster(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "roster_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    for (auto _ : state) {
        Settings& s = settings();
        s.account = u"Jabber";
        s.username = u"alice@localhost";
        s.password = String::fromUtf8(kAlicePassword);
        s.rememberPassword = true;
        s.host = u"127.0.0.1";
        s.port = String::number(rig->server.starttlsPort());
        s.encryption = u"tls_always";
        s.firstRun = false;
        s.showOffline = true;
        saveSettings();

        auto program = std::make_unique<ProgramMainForm>();  // a remembered account signs in at once
        program->showMainWindow();
        MainForm& form = program->mainForm();
        if (!runUntil([&] { return form.connectionState() >= ConnectionControl::kAuthenticated; })) {
            state.SkipWithError("no sign-in");
            return;
        }
        const Clock::time_point requested = Clock::now();
        ContactList* list = nullptr;
        if (!runUntil([&] {
                list = dynamic_cast<ContactList*>(form.view()->contactListView());
                return list != nullptr;
            })) {
            state.SkipWithError("no list");
            return;
        }
        auto clock = std::make_unique<PaintClock>(list->viewport());
        PaintClock& paints = *clock;
        if (!runUntil([&] { return list->allItems().count() == kContacts && !list->changed(); })) {
            state.SkipWithError("roster not listed");
            return;
        }
        const Clock::time_point listed = Clock::now();
        list->viewport()->update();
        runUntil([&] { return paints.paints > 0 && paints.last >= listed; });
        state.SetIterationTime(seconds(paints.last - requested));

        // Counting 10,000 contacts takes the UI thread's time too: look at most every 10 ms.
        Clock::time_point lastLook;
        const auto settled = [&](bool online) {
            if (Clock::now() - lastLook < std::chrono::milliseconds(10)) {
                return false;
            }
            lastLook = Clock::now();
            return countShown(form, online) == kContacts && !list->changed();
        };
        const Clock::time_point firstAvailable = Clock::now();
        if (!runUntil([&] { return settled(true); })) {
            state.SkipWithError("available presences not settled");
            return;
        }
        state.counters["available_s"] = seconds(Clock::now() - firstAvailable);
        const Clock::time_point told = Clock::now();
        rig->sendUnavailable();
        if (!runUntil([&] { return settled(false); })) {
            state.SkipWithError("unavailable presences not settled");
            return;
        }
        state.counters["unavailable_s"] = seconds(Clock::now() - told);
        state.counters["rss_MB"] = vmRssMegabytes();
        clock.reset();  // before the list it watches
        program.reset();
    }
}

/// Counts what the engine hands over.
class CountingListener : public FastXmppNullListener {
public:
    void onXmppConnect() override { authenticated = Clock::now(); }
    void onXmppRoster(XmlElement iq) override {
        int items = 0;
        XmlElement query = iq.child("query");
        XmlElement item;
        while (query.nextChild(item)) {
            ++items;
        }
        rosterItems = items;
        rosterAt = Clock::now();
    }
    void onXmppPresence(XmlElement presence) override {
        if (presence.attribute("type").isEmpty()) {
            ++available;
        } else {
            ++unavailable;
        }
        lastPresence = Clock::now();
    }
    Clock::time_point authenticated;
    Clock::time_point rosterAt;
    std::atomic<Clock::time_point> lastPresence{};
    std::atomic<int> rosterItems{0};
    std::atomic<int> available{0};
    std::atomic<int> unavailable{0};
};

bool waitFor(const std::function<bool()>& condition) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void BM_EngineRoster(benchmark::State& state) {
    for (auto _ : state) {
        CountingListener listener;
        FastXmppConnector connector;
        connector.prepareNetwork(false, loadServiceEndpoints());
        XmppConnectionPort* connection = connector.connect(&listener, String(u"tls_always"), false, rig->aliceSettings());
        if (!waitFor([&] { return listener.rosterItems.load() == kContacts; })) {
            state.SkipWithError("no roster");
            return;
        }
        state.SetIterationTime(seconds(listener.rosterAt - listener.authenticated));
        connection->sendInitialPresence(String());
        const Clock::time_point sent = Clock::now();
        if (!waitFor([&] { return listener.available.load() >= kContacts; })) {
            std::fprintf(stderr, "%d available; component: %s\n", listener.available.load(),
                         rig->componentOutput().c_str());
            testsupport::writeFile("/tmp/roster_bench_prosody.log", rig->server.log());
            state.SkipWithError("available presences missing");
            return;
        }
        state.counters["available_s"] = seconds(listener.lastPresence.load() - sent);
        const Clock::time_point told = Clock::now();
        rig->sendUnavailable();
        if (!waitFor([&] { return listener.unavailable.load() >= kContacts; })) {
            state.SkipWithError("unavailable presences missing");
            return;
        }
        state.counters["unavailable_s"] = seconds(listener.lastPresence.load() - told);
        state.counters["rss_MB"] = vmRssMegabytes();
        connection->stop();
    }
}

BENCHMARK(BM_ProgramRoster)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineRoster)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    testsupport::TempDir data;
    testsupport::ScopedEnv xdg("XDG_DATA_HOME", data.path().c_str());
    Rig started;
    if (!started.start()) {
        std::fprintf(stderr, "set-up failed: %s\n", started.failure().c_str());
        return 1;
    }
    rig = &started;
    if (prepareDataFolder() != 0) {
        std::fprintf(stderr, "data folder not prepared\n");
        return 1;
    }
    selectLanguage(u"en");
    // The remote log, STUN and relay requests go to ports nothing listens at, not to the machine's servers.
    std::string unusedPorts;
    for (const char* key : {"logPort", "stunPort", "turnPort"}) {
        unusedPorts += std::string(key) + "=" + std::to_string(testsupport::freeUdpPort()) + "\r\n";
    }
    writeConfigFile(u"endpoints.txt", String(u"serviceDomain=localhost\r\nstunHost=127.0.0.1\r\n"
                                             u"turnHost=127.0.0.1\r\nlogHost=127.0.0.1\r\n"
                                             u"googleTalkHost=127.0.0.1\r\n") +
                                          String::fromUtf8(unusedPorts));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
