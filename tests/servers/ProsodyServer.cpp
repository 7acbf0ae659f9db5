#include "ProsodyServer.h"

#include <filesystem>

namespace testservers {

namespace {

const std::chrono::seconds kStartLimit(20);

std::string luaString(const std::string& text) {
    return "\"" + text + "\"";
}

}  // namespace

bool ProsodyServer::writeConfig() {
    const std::string ssl = "{ key = " + luaString(certificate_.keyPath) +
                            ", certificate = " + luaString(certificate_.certPath) + " }";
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
        "component_ports = { }\n"
        "admins = { }\n"
        "plugin_paths = { " +
        luaString(QUORVALEN_TEST_SERVERS_DIR) +
        " }\n"
        "modules_enabled = { \"disco\", \"roster\", \"saslauth\", \"tls\", \"register\", \"vcard\",\n"
        "    \"legacyauth\", \"ping\", \"posix\", \"version\", \"private\", \"vjud\", \"lastactivity\",\n"
        "    \"password_recovery\", \"adhoc\", \"uptime\" }\n"
        "modules_disabled = { \"s2s\" }\n"
        "authentication = \"internal_plain\"\n"
        "allow_registration = true\n"
        "min_seconds_between_registrations = 0\n"
        "vjud_mode = \"all\"\n"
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
        "    ssl = " +
        ssl + "\n";
    std::error_code ignored;
    return testsupport::writeFile(configFile(), config) &&
           std::filesystem::create_directories(dir_.file("certs"), ignored) &&
           std::filesystem::create_directories(dir_.file("data"), ignored);
}

bool ProsodyServer::start() {
    stop();
    starttlsPort_ = testsupport::freeTcpPort();
    directTlsPort_ = testsupport::freeTcpPort();
    while (directTlsPort_ == starttlsPort_) {
        directTlsPort_ = testsupport::freeTcpPort();
    }
    if (!makeCertificates({mucDomain_, legacyDomain_}) || !writeConfig()) {
        return false;
    }
    if (!process_.start({"prosody", "--config", configFile(), "-F"}, dir_.file("prosody.out"))) {
        return false;
    }
    return waitForPorts({starttlsPort_, directTlsPort_}, kStartLimit);
}

bool ProsodyServer::restart() {
    process_.stop();
    if (!process_.start({"prosody", "--config", configFile(), "-F"}, dir_.file("prosody.out"))) {
        return false;
    }
    return waitForPorts({starttlsPort_, directTlsPort_}, kStartLimit);
}

void ProsodyServer::stop() {
    process_.stop();
}

bool ProsodyServer::addUser(const std::string& user, const std::string& password, const std::string& domain) {
    return testsupport::runCommand({"prosodyctl", "--config", configFile(), "register", user,
                                    domain.empty() ? domain_ : domain, password},
                                   kStartLimit, dir_.file("prosodyctl.out")) == 0;
}

bool ProsodyServer::deleteUser(const std::string& user) {
    return testsupport::runCommand({"prosodyctl", "--config", configFile(), "deluser", user + "@" + domain_},
                                   kStartLimit, dir_.file("prosodyctl.out")) == 0;
}

std::string ProsodyServer::log() const {
    return testsupport::readFile(dir_.file("prosody.out")) + testsupport::readFile(dir_.file("prosody.log"));
}

}  // namespace testservers
