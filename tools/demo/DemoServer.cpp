#include "DemoServer.h"

#include "base/Random.h"

#include <array>
#include <fcntl.h>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace demo {

namespace {

using namespace std::chrono_literals;

constexpr std::array<const char*, 4> kUsers = {"alice", "bob", "carol", "dave"};
constexpr std::array<const char*, 3> kContacts = {"bob", "carol", "dave"};
/// bob stays online for as long as the demo runs; the launcher stops him long before this.
constexpr std::chrono::hours kBobLifetime(24);
constexpr auto kContactsLimit = 30s;

std::string randomPassword() {
    return quorvalen::randomString(20, "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
}

/// Writes the file with mode 0600 from its creation on; an existing file is refused, not reused.
bool writePrivateFile(const std::string& path, const std::string& text) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return close(fd) == 0 && written;
}

/// Whether any of the peer's lines so far is an available presence of the bare JID.
bool seesAvailable(const testservers::SlixmppPeer& peer, const std::string& bareJid) {
    for (const std::string& line : peer.lines()) {
        if (isAvailablePresence(line, bareJid)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isAvailablePresence(const std::string& line, const std::string& bareJid) {
    const std::string prefix = "presence " + bareJid + "/";
    if (line.rfind(prefix, 0) != 0) {
        return false;
    }
    const size_t type = line.find(' ', prefix.size());
    return type != std::string::npos && line.compare(type, 11, " available ") == 0;
}

DemoServer::DemoServer(const std::string& folder)
    : servicesLog_(folder + "/services.log"), passwordFile_(folder + "/passwords.txt") {
    componentSecret_ = randomPassword();
    server_.enableComponent(kServiceDomain, componentSecret_);
}

std::string DemoServer::password(const std::string& user) const {
    const auto found = passwords_.find(user);
    return found == passwords_.end() ? std::string() : found->second;
}

bool DemoServer::fail(const std::string& reason) {
    failure_ = reason;
    stop();
    return false;
}

bool DemoServer::start(const std::function<void(const std::string&)>& progress) {
    const auto done = [&progress](const char* step) {
        if (progress) {
            progress(step);
        }
    };
    if (!server_.start()) {
        return fail("Prosody did not start: " + server_.failure());
    }
    done("Prosody is up; making the accounts...");
    if (!makeAccounts()) {
        return false;
    }
    done("Accounts made; bob, and alice with her contacts for a moment, sign in...");
    if (!makeContacts()) {
        return false;
    }
    done("Contacts made; the service's domain comes up...");
    if (!startServices()) {
        return false;
    }
    // A demo whose only online contact never answers looks broken.
    if (!bob_.command(std::string("echo ") + kBobEcho)) {
        return fail("bob could not be told to answer");
    }
    return true;
}

void DemoServer::stop() {
    services_.stop();
    bob_.stop();
    server_.stop();
}

bool DemoServer::startServices() {
    const bool started = services_.start(
        {"/usr/bin/python3", DEMO_SERVICES_SCRIPT, "--domain", kServiceDomain, "--server-domain",
         server_.domain(), "--port", std::to_string(server_.componentPort())},
        servicesLog_, {"PYTHONUNBUFFERED=1", "SLIXMPP_COMPONENT_SECRET=" + componentSecret_});
    if (!started || !testsupport::waitForOutput(services_, "online " + std::string(kServiceDomain), 20s)) {
        return fail("the service's domain did not come up: " + services_.failure() + "\n" + server_.log());
    }
    return true;
}

bool DemoServer::makeAccounts() {
    std::ostringstream file;
    for (const char* user : kUsers) {
        const std::string secret = randomPassword();
        if (!server_.addUser(user, secret)) {
            return fail(std::string("the account ") + user + " was not made: " + server_.failure());
        }
        passwords_[user] = secret;
        file << user << "@" << server_.domain() << " " << secret << "\n";
    }
    if (!writePrivateFile(passwordFile_, file.str())) {
        return fail("the password file " + passwordFile_ + " was not written");
    }
    return true;
}

// alice signs in for a moment through a peer of her own, at the same time as bob and the other contacts
// (each sign-in is a Python start of its own); each contact asks her for a subscription, her peer accepts
// and asks back, and the contact accepts in turn. Both sides seeing the other's presence means both
// subscriptions hold.
bool DemoServer::makeContacts() {
    testservers::SlixmppPeer alice;
    std::vector<std::unique_ptr<testservers::SlixmppPeer>> others;
    std::vector<testservers::SlixmppPeer*> contacts = {&bob_};
    bool launched = bob_.launch(server_, std::string(kBob) + "/peer", password("bob"),
                                testservers::SlixmppPeer::Mode::Starttls, kBobLifetime) &&
                    alice.launch(server_, std::string(kAlice) + "/contacts", password("alice"));
    for (const char* user : kContacts) {
        if (std::string(user) == "bob") {
            continue;
        }
        auto peer = std::make_unique<testservers::SlixmppPeer>();
        launched = launched &&
                   peer->launch(server_, std::string(user) + "@" + server_.domain() + "/contacts", password(user));
        contacts.push_back(peer.get());
        others.push_back(std::move(peer));
    }
    if (!launched) {
        return fail("the demo's clients could not be started");
    }
    for (testservers::SlixmppPeer* peer : {&alice, contacts[0], contacts[1], contacts[2]}) {
        if (!peer->waitFor("online ", 20s)) {
            return fail("a demo client did not sign in: " + peer->failure());
        }
    }
    for (testservers::SlixmppPeer* contact : contacts) {
        contact->command(std::string("subscribe ") + kAlice);
    }
    const auto deadline = std::chrono::steady_clock::now() + kContactsLimit;
    for (size_t i = 0; i < contacts.size(); ++i) {
        const std::string contactJid = std::string(kContacts[i]) + "@" + server_.domain();
        while (!seesAvailable(alice, contactJid) || !seesAvailable(*contacts[i], kAlice)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return fail("the subscriptions between alice and " + contactJid + " did not complete:\n" +
                            alice.output() + contacts[i]->output());
            }
            std::this_thread::sleep_for(50ms);
        }
    }
    return true;
}

}  // namespace demo
