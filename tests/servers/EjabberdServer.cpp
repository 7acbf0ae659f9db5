#include "EjabberdServer.h"

#include "base/Random.h"

#include <algorithm>
#include <filesystem>
#include <signal.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace testservers {

namespace {

// A start takes about seven seconds on a quiet machine and thirty or more when two suites share two cores,
// where the Erlang node boots beside several others; a start that failed ends the wait at once.
const std::chrono::seconds kStartLimit(90);
const std::chrono::seconds kStopLimit(15);
// A client port taken by another program before the node bound it, and the distribution port taken (the
// node then ends).
const std::vector<std::string> kPortTaken = {"address already in use", "register/listen error: eaddrinuse"};
// ejabberd's log line for a start it gave up: the node still runs then, so the wait looks for it.
constexpr char kNotStarted[] = "Failed to start ejabberd application";

std::string listener(int port, const std::string& tlsLines) {
    return "  -\n"
           "    port: " +
           std::to_string(port) +
           "\n"
           "    ip: \"127.0.0.1\"\n"
           "    module: ejabberd_c2s\n"
           "    max_stanza_size: 16777216\n" +
           tlsLines;
}

}  // namespace

bool EjabberdServer::writeConfig() {
    // ejabberd wants key and certificate in one file.
    std::string bundle =
        testsupport::readFile(certificate_.keyPath) + testsupport::readFile(certificate_.certPath);
    std::string bundleFile = dir_.file("ejabberd.pem");
    std::string config =
        "hosts:\n"
        "  - " +
        domain_ +
        "\n"
        "  - " +
        plainDomain_ +
        "\n"
        "  - " +
        legacyDomain_ +
        "\n"
        "host_config:\n"
        "  " +
        plainDomain_ +
        ":\n"
        "    disable_sasl_mechanisms: [\"DIGEST-MD5\"]\n"
        "  " +
        legacyDomain_ +
        ":\n"
        "    disable_sasl_mechanisms: [\"PLAIN\", \"DIGEST-MD5\", \"SCRAM-SHA-1\", \"SCRAM-SHA-256\", "
        "\"SCRAM-SHA-512\", \"X-OAUTH2\"]\n"
        "loglevel: info\n"
        "log_rotate_count: 0\n"
        "certfiles:\n"
        "  - \"" +
        bundleFile +
        "\"\n"
        "ca_file: \"" +
        caFile() +
        "\"\n"
        "listen:\n" +
        listener(starttlsPort_, "    starttls: true\n    zlib: true\n") +
        listener(directTlsPort_, "    tls: true\n") + listener(plainPort_, "    zlib: true\n") +
        "auth_method: internal\n"
        "auth_password_format: plain\n"
        "disable_sasl_mechanisms: []\n"
        "acl:\n"
        "  local:\n"
        "    user_regexp: \"\"\n"
        "access_rules:\n"
        "  local:\n"
        "    allow: local\n"
        "  c2s:\n"
        "    allow: all\n"
        "  register:\n"
        "    allow: all\n"
        "  muc_create:\n"
        "    allow: local\n"
        "api_permissions:\n"
        "  \"console commands\":\n"
        "    from:\n"
        "      - ejabberd_ctl\n"
        "    who: all\n"
        "    what: \"*\"\n"
        "modules:\n"
        "  mod_disco: {}\n"
        "  mod_roster: {}\n"
        "  mod_legacy_auth: {}\n"
        "  mod_register:\n"
        "    access: register\n"
        "    ip_access: all\n" +
        (passwordStrength_ > 0 ? "    password_strength: " + std::to_string(passwordStrength_) + "\n" : std::string()) +
        "  mod_muc:\n"
        "    host: \"conference.@HOST@\"\n"
        "    access_create: muc_create\n"
        "  mod_vcard:\n"
        "    search: true\n"
        "  mod_ping:\n"
        "    send_pings: true\n" +
        (pingSeconds_ > 0 ? "    ping_interval: " + std::to_string(pingSeconds_) +
                                "\n    ping_ack_timeout: " + std::to_string(pingAnswerSeconds_) +
                                "\n    timeout_action: kill\n"
                          : std::string()) +
        "  mod_version: {}\n" +
        std::string(reportCommands_ ? "  mod_adhoc:\n    report_commands_node: true\n" : "  mod_adhoc: {}\n");
    // The node name must differ between servers running at once; the cookie keeps other nodes out.
    std::string ctlConfig = "ERLANG_NODE=qv" + std::to_string(starttlsPort_) +
                            "@localhost\n"
                            "INET_DIST_INTERFACE=127.0.0.1\n"
                            "ERL_EPMD_ADDRESS=127.0.0.1\n"
                            "ERL_DIST_PORT=" +
                            std::to_string(distributionPort_) +
                            "\n"
                            "ERL_OPTIONS=\"-setcookie " +
                            quorvalen::randomString(24, "abcdefghijklmnopqrstuvwxyz0123456789") +
                            "\"\n"
                            "EJABBERD_PID_PATH=" +
                            dir_.file("ejabberd.pid") +
                            "\n"
                            "EJABBERD_BYPASS_WARNINGS=true\n";
    // The database a start left is given up: it belongs to that start's node, whose name (from its ports)
    // differs, and a node refuses a database of another node's name.
    std::error_code error;
    std::filesystem::remove_all(dir_.file("spool"), error);
    for (const char* folder : {"logs", "spool"}) {
        if (!error) {
            std::filesystem::create_directories(dir_.file(folder), error);
        }
    }
    if (error) {
        failure_ =
            "the folders logs and spool in " + dir_.path() + " were not made afresh: " + error.message();
        return false;
    }
    for (const auto& [path, text] :
         {std::pair{bundleFile, bundle}, std::pair{dir_.file("ejabberd.yml"), config},
          std::pair{dir_.file("ejabberdctl.cfg"), ctlConfig}}) {
        if (const std::string unwritten = testsupport::writeFileFailure(path, text); !unwritten.empty()) {
            failure_ = "the configuration was not written: " + unwritten;
            return false;
        }
    }
    // ejabberdctl drops root and runs the node as the ejabberd user, which must reach this folder.
    return commandSucceeded(
        "handing the folder to the ejabberd user",
        testsupport::runCommandResult({"chown", "-R", "ejabberd:ejabberd", dir_.path()}, kStopLimit));
}

std::vector<std::string> EjabberdServer::ctl(const std::vector<std::string>& command) const {
    std::vector<std::string> argv = {"ejabberdctl",
                                     "--config",
                                     dir_.file("ejabberd.yml"),
                                     "--ctl-config",
                                     dir_.file("ejabberdctl.cfg"),
                                     "--logs",
                                     dir_.file("logs"),
                                     "--spool",
                                     dir_.file("spool")};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

bool EjabberdServer::start() {
    failure_.clear();
    return haveFolder() && XmppTestServer::startOnFreePorts([this] { return startOnce(); }, kPortTaken);
}

bool EjabberdServer::startOnce() {
    stop();
    // The log of this start alone tells whether one of its ports was taken.
    std::error_code ignored;
    std::filesystem::remove(dir_.file("logs/ejabberd.log"), ignored);
    std::filesystem::remove(dir_.file("ejabberd.out"), ignored);
    std::vector<int> ports;
    while (ports.size() < 4) {
        int port = portSource_();
        if (port > 0 && std::find(ports.begin(), ports.end(), port) == ports.end()) {
            ports.push_back(port);
        }
    }
    starttlsPort_ = ports[0];
    directTlsPort_ = ports[1];
    plainPort_ = ports[2];
    distributionPort_ = ports[3];
    if (!makeCertificates({mucDomain_, "vjud." + domain_, plainDomain_, legacyDomain_}) || !writeConfig()) {
        return false;
    }
    if (!process_.start(ctl({"foreground"}), dir_.file("ejabberd.out"))) {
        failure_ = process_.failure();
        return false;
    }
    return waitUntilListening();
}

bool EjabberdServer::waitUntilListening() {
    // The node's own word that it listens, since another program's server may answer on a port the node
    // could not take. Its distribution port needs no look: a node that could not take it ends at once.
    const std::vector<int> ports = {starttlsPort_, directTlsPort_, plainPort_};
    std::vector<std::string> failedLines = kPortTaken;
    failedLines.push_back(kNotStarted);
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    for (;;) {
        // Whether it still ran is taken before its log is read, so that a line written just before it ended
        // counts.
        const bool ended = !process_.running();
        const std::string text = log();
        const auto missing = std::find_if(ports.begin(), ports.end(), [&](int port) {
            return text.find(accepting(port)) == std::string::npos;
        });
        if (missing == ports.end()) {
            return true;
        }
        std::string failedLine;
        for (const std::string& line : failedLines) {
            if (failedLine.empty()) {
                failedLine = logLine(line);
            }
        }
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (ended || !failedLine.empty() || late) {
            const std::string what = "its log to say it accepts connections on 127.0.0.1:" + std::to_string(*missing);
            process_.noteProblem(!failedLine.empty() ? "its log says: " + failedLine
                                 : ended             ? "the test waited for " + what + " when it ended"
                                                     : "the test waited " + std::to_string(kStartLimit.count()) +
                                                           " s for " + what);
            failure_ = "the server did not start: " + process_.failure();
            stop();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::string EjabberdServer::accepting(int port) {
    return "connections at 127.0.0.1:" + std::to_string(port) + " for ejabberd_c2s";
}

pid_t EjabberdServer::nodePid() const {
    // A number and nothing else (stol would throw on anything else).
    const std::string text = testsupport::readFile(dir_.file("ejabberd.pid"));
    const size_t digits = text.find_first_not_of("0123456789");
    const bool number =
        !text.empty() && digits > 0 && text.size() <= 12 &&
        (digits == std::string::npos || text.find_first_not_of(" \n", digits) == std::string::npos);
    return number ? static_cast<pid_t>(std::stol(text)) : -1;
}

void EjabberdServer::stop() {
    // The node runs in a session of its own under su, out of reach of the process group of
    // ejabberdctl: it is stopped by the pid it wrote, and the wrapper ends with it.
    pid_t node = nodePid();
    if (node > 0 && kill(node, SIGTERM) == 0) {
        auto deadline = std::chrono::steady_clock::now() + kStopLimit;
        while (kill(node, 0) == 0) {
            // Only a node still there at the limit is killed: once it is gone its id may be another
            // process's.
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(node, SIGKILL);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::error_code ignored;
    std::filesystem::remove(dir_.file("ejabberd.pid"), ignored);
    process_.stop();
}

bool EjabberdServer::addUser(const std::string& user, const std::string& password,
                             const std::string& domain) {
    return commandSucceeded(
        "making the account " + user,
        testsupport::runCommandResult(ctl({"register", user, domain.empty() ? domain_ : domain, password}),
                                      kStartLimit, dir_.file("ejabberdctl.out")));
}

std::string EjabberdServer::log() const {
    return testsupport::readFile(dir_.file("ejabberd.out")) +
           testsupport::readFile(dir_.file("logs/ejabberd.log"));
}

}  // namespace testservers
