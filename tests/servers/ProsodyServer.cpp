/*
 * Runs a private Prosody for tests out of one temporary folder holding its configuration,
 * certificates, data and logs. A start picks ports, makes certificates, writes the configuration
 * that names both, and only then launches the process and waits for its ports; a start that loses
 * a port to another program is repeated with new ones. A restart skips all but the launch, so it
 * relies on the files of an earlier start. Accounts are managed by running prosodyctl against the
 * same configuration, while rosters are written straight into the data folder. Reasons for failure
 * are kept in failure_.
 */
#include "ProsodyServer.h"

#include <filesystem>

namespace testservers {

namespace {

// Bounds the wait for the ports after a launch and also each prosodyctl command.
const std::chrono::seconds kStartLimit(20);
// Prosody's log line for a port it could not open.
constexpr char kPortTaken[] = "Failed to open server port";

// Adds the quotes but no escapes, so the text must hold no quote, backslash or line break, or the
// Lua written with it changes its meaning.
std::string luaString(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

// Reads the ports and the certificate paths from members, so both must be settled before the call.
// An existing configuration is replaced, which is how a repeated start gets its new ports into the
// file.
bool ProsodyServer::writeConfig() {
    const std::string ssl = "{ key = " + luaString(certificate_.keyPath) +
                            ", certificate = " + luaString(certificate_.certPath) + " }";
    // Order matters in this text: options before the first VirtualHost are global, and those after
    // a VirtualHost or Component line belong to that host until the next such line. A component
    // port of 0 leaves the component_ports list empty, so no such port is opened.
    std::string config =
        "-- Written by the test harness; everything lives in this folder.\n"
        "run_as_root = true\n"
        "daemonize = false\n"
        "pidfile = " +
        luaString(dir_.file("prosody.pid")) +
        "\n"
        "data_path = " +
        luaString(dir_.file("data")) +
        "\n"
        "certificates = " +
        luaString(dir_.file("certs")) +
        "\n"
        "log = { debug = " +
        luaString(dir_.file("prosody.log")) +
        " }\n"
        "interfaces = { \"127.0.0.1\" }\n"
        "local_interfaces = { \"127.0.0.1\" }\n"
        "c2s_ports = { " +
        std::to_string(starttlsPort_) +
        " }\n"
        "c2s_direct_tls_ports = { " +
        std::to_string(directTlsPort_) +
        " }\n"
        "s2s_ports = { }\n"
        "http_ports = { }\n"
        "https_ports = { }\n"
        "component_ports = { " +
        (componentPort_ != 0 ? std::to_string(componentPort_) : std::string()) +
        " }\n"
        "component_interfaces = { \"127.0.0.1\" }\n"
        "admins = { }\n"
        "plugin_paths = { " +
        luaString(QUORVALEN_TEST_SERVERS_DIR) +
        " }\n"
        "modules_enabled = { \"disco\", \"roster\", \"saslauth\", \"tls\", \"register\", \"vcard\",\n"
        "    \"legacyauth\", \"ping\", \"posix\", \"version\", \"private\", \"directory_search\",\n"
        "    \"lastactivity\", \"password_recovery\", \"adhoc\", \"uptime\" }\n"
        "modules_disabled = { \"s2s\" }\n"
        "authentication = \"internal_plain\"\n"
        "allow_registration = true\n"
        "min_seconds_between_registrations = 0\n"
        "c2s_stanza_size_limit = 16 * 1024 * 1024\n"
        "ssl = " +
        ssl +
        "\n"
        "VirtualHost " +
        luaString(domain_) +
        "\n"
        "    ssl = " +
        ssl +
        "\n"
        "VirtualHost " +
        luaString(legacyDomain_) +
        "\n"
        "    ssl = " +
        ssl +
        "\n"
        "    disable_sasl_mechanisms = { \"PLAIN\", \"SCRAM-SHA-1\", \"SCRAM-SHA-1-PLUS\", \"DIGEST-MD5\" }\n"
        "Component " +
        luaString(mucDomain_) +
        " \"muc\"\n"
        "    muc_room_locking = false\n"
        // Any occupant may set a room's topic, so a test's other client can.
        "    muc_room_default_change_subject = true\n"
        "    ssl = " +
        ssl + "\n";
    // Appended at the end because it opens a section of its own; component_secret has to follow
    // its Component line directly to apply to it and not to the multi-user chat.
    if (!componentDomain_.empty()) {
        config += "Component " + luaString(componentDomain_) + "\n    component_secret = " +
                  luaString(componentSecret_) + "\n";
    }
    if (const std::string unwritten = testsupport::writeFileFailure(configFile(), config);
        !unwritten.empty()) {
        failure_ = "the configuration was not written: " + unwritten;
        return false;
    }
    // create_directories answers false for a folder that is there already, as after a start that is tried
    // again: only its error tells a failure.
    for (const char* folder : {"certs", "data"}) {
        std::error_code error;
        std::filesystem::create_directories(dir_.file(folder), error);
        if (error) {
            failure_ = "the folder " + dir_.file(folder) + " was not made: " + error.message();
            return false;
        }
    }
    return true;
}

// Without a folder no start is tried. Otherwise startOnce is run by the base class, with
// kPortTaken as the log text that marks a lost port and so a start worth repeating on other ports.
bool ProsodyServer::start() {
    failure_.clear();
    return haveFolder() && XmppTestServer::startOnFreePorts([this] { return startOnce(); }, {kPortTaken});
}

bool ProsodyServer::startOnce() {
    stop();
    // The log of this start alone tells whether one of its ports was taken.
    std::error_code ignored;
    // Errors are ignored because on the first start there is no file to remove.
    std::filesystem::remove(dir_.file("prosody.log"), ignored);
    std::filesystem::remove(dir_.file("prosody.out"), ignored);
    // Nothing holds a port between being found free and Prosody binding it, so the source may give
    // the same number twice. With draws 40001, 40001, 40002 the direct-TLS port ends as 40002. The
    // loop has no limit, so a port source must give a different number sooner or later.
    starttlsPort_ = portSource_();
    directTlsPort_ = portSource_();
    while (directTlsPort_ == starttlsPort_) {
        directTlsPort_ = portSource_();
    }
    // Zero forces at least one draw when a component is enabled and stays as the mark for none
    // otherwise. With 40001 and 40002 in use, draws of 40001 and then 40003 give 40003.
    componentPort_ = 0;
    while (!componentDomain_.empty() && (componentPort_ == 0 || componentPort_ == starttlsPort_ ||
                                         componentPort_ == directTlsPort_)) {
        componentPort_ = portSource_();
    }
    // The certificates come first because the configuration names their key and certificate files.
    if (!makeCertificates({mucDomain_, legacyDomain_}) || !writeConfig()) {
        return false;
    }
    return run();
}

// Shared by startOnce and restart; it uses the configuration on disk as it is. The -F option keeps
// Prosody in the foreground, so the process started here is the server itself and process_ can
// watch and stop it.
bool ProsodyServer::run() {
    if (!process_.start({"prosody", "--config", configFile(), "-F"}, dir_.file("prosody.out"))) {
        failure_ = process_.failure();
        return false;
    }
    // Prosody goes on without a port it could not open, and another program's server may answer there.
    if (!waitForPorts(process_, {starttlsPort_, directTlsPort_}, kStartLimit, {kPortTaken})) {
        return false;
    }
    // Checked even after both ports have answered, since an answer alone does not prove that it
    // came from this server.
    if (const std::string taken = logLine(kPortTaken); !taken.empty()) {
        failure_ = "the server answered, but another program has one of its ports: its log says: " + taken;
        // Prosody may still be running on its other ports, so it is ended before the failure is
        // reported.
        stop();
        return false;
    }
    return true;
}

// Draws no ports and writes no files, so clients can reconnect with the settings they have. It
// needs an earlier start, and a port taken in the meantime makes it fail without another try.
bool ProsodyServer::restart() {
    failure_.clear();
    process_.stop();
    return run();
}

void ProsodyServer::stop() {
    process_.stop();
}

// An empty domain means the main one. prosodyctl register takes user, host and password as
// separate arguments, unlike deluser below, which takes one JID.
bool ProsodyServer::addUser(const std::string& user, const std::string& password, const std::string& domain) {
    return commandSucceeded("making the account " + user,
                            testsupport::runCommandResult({"prosodyctl", "--config", configFile(), "register",
                                                           user, domain.empty() ? domain_ : domain, password},
                                                          kStartLimit, dir_.file("prosodyctl.out")));
}

// Works on the main domain only; an account made on another domain is not reached by this.
bool ProsodyServer::deleteUser(const std::string& user) {
    return commandSucceeded("deleting the account " + user,
                            testsupport::runCommandResult(
                                {"prosodyctl", "--config", configFile(), "deluser", user + "@" + domain_},
                                kStartLimit, dir_.file("prosodyctl.out")));
}

bool ProsodyServer::writeRoster(const std::string& user, const std::vector<RosterEntry>& entries,
                                const std::string& domain) {
    // The store's file layout: <data>/<host>/roster/<user>.dat, a Lua table keyed by JID (host names made
    // of letters only, as ours are, keep their spelling on disk).
    const std::filesystem::path folder = std::filesystem::path(dir_.file("data")) / (domain.empty() ? domain_ : domain) / "roster";
    // Not looked at afterwards: if the folder could not be made, writing the file below fails and
    // gives the reason.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The entry under the key false is no contact but the roster's own data: its version and the
    // pending requests.
    std::string table = "return {\n\t[false] = { [\"version\"] = 1; [\"pending\"] = {}; };\n";
    // Only a size estimate of about 80 characters per contact, to spare repeated copying with
    // large rosters; longer entries still fit.
    table.reserve(entries.size() * 80 + table.size());
    for (const RosterEntry& entry : entries) {
        // A contact bob@localhost named Bob becomes ["bob@localhost"] = { ["subscription"] =
        // "both"; ["groups"] = {}; ["name"] = "Bob"; }; and an empty name leaves that field out.
        table += "\t[" + luaString(entry.jid) + "] = { [\"subscription\"] = " + luaString(entry.subscription) +
                 "; [\"groups\"] = {};";
        if (!entry.name.empty()) {
            table += " [\"name\"] = " + luaString(entry.name) + ";";
        }
        table += " };\n";
    }
    table += "};\n";
    const std::string unwritten = testsupport::writeFileFailure((folder / (user + ".dat")).string(), table);
    // Set in both cases, so a success also clears the reason left by an earlier failure.
    failure_ = unwritten.empty() ? std::string() : "the roster of " + user + " was not written: " + unwritten;
    return unwritten.empty();
}

// Puts the process's own output before the debug log, so the two are not merged by time.
std::string ProsodyServer::log() const {
    return testsupport::readFile(dir_.file("prosody.out")) + testsupport::readFile(dir_.file("prosody.log"));
}

}  // namespace testservers
