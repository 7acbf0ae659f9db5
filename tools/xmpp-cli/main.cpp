// xmpp-cli: signs in with the XMPP engine, prints every listener event as one line on standard output,
// and sends what standard input asks for once the connection is ready:
//
//   message <jid> <text>        a chat message
//   presence [show [status]]    a presence (show: available, away, chat, dnd, xa)
//   raw <xml>                   any stanza, as it is
//   quit                        sign off (so does the end of the input)
//
// The password comes from the file named by --password-file or from the environment variable
// XMPP_CLI_PASSWORD, never from the command line, where every user of the machine could read it.
// Exit status: 0 after quit; 2 when the credentials were refused, 3 when the server's certificate is not
// trusted, 4 when a CAPTCHA is demanded, 1 for any other end; the engine's code is printed as
// "result <code>".

#include "EventLineListener.h"

#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/PresenceText.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using quorvalen::String;

const char* const kUsage =
    "usage: xmpp-cli --jid USER@DOMAIN [--host HOST] [--port PORT]\n"
    "                [--encryption tls_if_available|tls_always|ssl_always|no_encryption]\n"
    "                [--ca CA_FILE] [--trust SHA256] [--account TYPE] [--password-file FILE]\n"
    "                [--roster-loaded] [--compress]\n"
    "The password is read from --password-file or from XMPP_CLI_PASSWORD.\n";

std::mutex outputMutex;

void printLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(outputMutex);
    std::cout << line << std::endl;
}

// Prints the events and remembers how far the connection got.
class CliListener : public quorvalen::EventLineListener {
public:
    CliListener() : EventLineListener(printLine) {}
    void onXmppReady() override {
        EventLineListener::onXmppReady();
        ready = true;
    }
    void onXmppError(int code) override {
        EventLineListener::onXmppError(code);
        end(code);
    }
    void onXmppAuthFailed() override {
        EventLineListener::onXmppAuthFailed();
        end(quorvalen::FastXmpp::kAuthFailed);
    }
    void onXmppCaptchaRequired(const String& token) override {
        EventLineListener::onXmppCaptchaRequired(token);
        end(quorvalen::FastXmpp::kCaptchaRequired);
    }

    std::atomic<bool> ready{false};
    std::atomic<bool> ended{false};
    std::atomic<int> code{0};

private:
    void end(int result) {
        if (!ended.exchange(true)) {
            code = result;
        }
    }
};

int exitStatus(int code) {
    switch (code) {
        case quorvalen::FastXmpp::kAuthFailed:
            return 2;
        case quorvalen::FastXmpp::kUntrustedCertificate:
            return 3;
        case quorvalen::FastXmpp::kCaptchaRequired:
            return 4;
        default:
            return 1;
    }
}

// Carries out one command line through the engine's senders; a line that is not a command is refused
// with a complaint.
void runCommand(quorvalen::FastXmpp& engine, const std::string& line, bool& quit) {
    std::string verb = line.substr(0, line.find(' '));
    std::string rest = line.size() > verb.size() ? line.substr(verb.size() + 1) : std::string();
    if (verb == "quit") {
        quit = true;
    } else if (verb == "raw" && !rest.empty()) {
        engine.sendRaw(String::fromUtf8(rest));
    } else if (verb == "message" && rest.find(' ') != std::string::npos) {
        std::string to = rest.substr(0, rest.find(' '));
        engine.sendChatMessage(String::fromUtf8(to), String::fromUtf8(rest.substr(to.size() + 1)));
    } else if (verb == "presence") {
        std::string show = rest.substr(0, rest.find(' '));
        std::string status = rest.size() > show.size() ? rest.substr(show.size() + 1) : std::string();
        engine.setPresence(String::fromUtf8(status), quorvalen::showFromString(String::fromUtf8(show)),
                           engine.getPriority());
    } else {
        std::cerr << "xmpp-cli: not a command: " << verb << "\n";
    }
}

bool readPassword(const std::string& file, String& password) {
    std::string text;
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in || !std::getline(in, text)) {
            return false;
        }
    } else if (const char* fromEnvironment = std::getenv("XMPP_CLI_PASSWORD")) {
        text = fromEnvironment;
    } else {
        return false;
    }
    password = String::fromUtf8(text);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options = {{"--encryption", "tls_if_available"},
                                                  {"--account", "Jabber"}};
    bool rosterLoaded = false;
    bool compress = false;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        if (name == "--roster-loaded") {
            rosterLoaded = true;
        } else if (name == "--compress") {
            compress = true;
        } else if (name.rfind("--", 0) == 0 && i + 1 < argc && name != "--password") {
            options[name] = argv[++i];
        } else {
            std::cerr << kUsage;
            return 64;
        }
    }
    quorvalen::XmppConnectionSettings settings;
    if (options["--jid"].find('@') == std::string::npos ||
        !readPassword(options["--password-file"], settings.password)) {
        std::cerr << kUsage;
        return 64;
    }
    if (!options["--ca"].empty()) {
        setenv("SSL_CERT_FILE", options["--ca"].c_str(), 1);
    }
    ZConnection network(false);
    settings.account = String::fromUtf8(options["--account"]);
    settings.username = String::fromUtf8(options["--jid"]);
    settings.host = String::fromUtf8(options["--host"]);
    settings.port = String::fromUtf8(options["--port"]);
    settings.trustedFingerprint = String::fromUtf8(options["--trust"]);
    settings.compression = compress;
    settings.programVersion = String::fromUtf8(QUORVALEN_VERSION);
    settings.machineId = u"xmpp-cli";
    settings.network = &network;

    CliListener listener;
    quorvalen::FastXmpp engine(&listener, String::fromUtf8(options["--encryption"]), rosterLoaded, settings);
    engine.resume();

    // Commands wait until the connection is ready, so a prepared input runs against a signed-in client.
    std::string pending;
    bool inputOpen = true;
    bool quit = false;
    while (!quit && !listener.ended) {
        if (!listener.ready) {
            usleep(20000);
            continue;
        }
        if (!inputOpen) {
            quit = true;
            break;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (poll(&input, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            inputOpen = false;
            continue;
        }
        pending.append(buffer, static_cast<size_t>(got));
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            runCommand(engine, line, quit);
        }
    }
    if (quit) {
        engine.stop();
        engine.join();
        printLine("result 0");
        return 0;
    }
    engine.join();
    printLine("result " + std::to_string(listener.code.load()));
    return exitStatus(listener.code);
}
