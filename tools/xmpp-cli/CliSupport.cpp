/*
 * Shared groundwork for command-line XMPP tools: it parses options, fills the connection settings
 * from them, feeds lines of standard input to a command handler and turns result codes into exit
 * statuses. SignInListener's callbacks set ready, ended and code, and runCliInput polls the first
 * two to know when commands may start and when to give up.
 */
#include "CliSupport.h"

#include "xmpp/FastXmpp.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <poll.h>
#include <unistd.h>

namespace quorvalen {

namespace {
// Keeps each line whole when several threads print.
std::mutex outputMutex;
}  // namespace

void printCliLine(const std::string& line) {
    std::lock_guard<std::mutex> hold(outputMutex);
    std::cout << line << std::endl;
}

// A named file takes precedence: if it cannot be read or is empty, the result is false, without
// falling back to the environment. The password is the file's first line without its newline.
bool readCliPassword(const std::string& file, const char* environmentName, String& password) {
    std::string text;
    if (!file.empty()) {
        std::ifstream in(file);
        if (!in || !std::getline(in, text)) {
            return false;
        }
    } else if (const char* fromEnvironment = std::getenv(environmentName)) {
        text = fromEnvironment;
    } else {
        return false;
    }
    password = String::fromUtf8(text);
    return true;
}

bool readCliAccount(std::map<std::string, std::string>& options, const char* passwordVariable,
                    XmppConnectionSettings& settings) {
    // operator[] adds an empty entry for an option not given, so a missing --jid fails the '@'
    // test and the map cannot be const.
    if (options["--jid"].find('@') == std::string::npos ||
        !readCliPassword(options["--password-file"], passwordVariable, settings.password)) {
        return false;
    }
    // OpenSSL takes its default CA file from this variable, so it has to be set before the
    // connection loads its certificates.
    if (!options["--ca"].empty()) {
        setenv("SSL_CERT_FILE", options["--ca"].c_str(), 1);
    }
    settings.account = String::fromUtf8(options["--account"]);
    settings.username = String::fromUtf8(options["--jid"]);
    settings.host = String::fromUtf8(options["--host"]);
    settings.port = String::fromUtf8(options["--port"]);
    settings.trustedFingerprint = String::fromUtf8(options["--trust"]);
    return true;
}

int cliExitStatus(int code) {
    switch (code) {
        case FastXmpp::kAuthFailed:
            return 2;
        case FastXmpp::kUntrustedCertificate:
            return 3;
        case FastXmpp::kCaptchaRequired:
            return 4;
        default:
            return 1;
    }
}

SignInListener::SignInListener() : EventLineListener(printCliLine) {}

void SignInListener::onXmppReady() {
    EventLineListener::onXmppReady();
    ready = true;
}

void SignInListener::onXmppError(int result) {
    EventLineListener::onXmppError(result);
    end(result);
}

void SignInListener::onXmppAuthFailed() {
    EventLineListener::onXmppAuthFailed();
    end(FastXmpp::kAuthFailed);
}

void SignInListener::onXmppCaptchaRequired(const String& token) {
    EventLineListener::onXmppCaptchaRequired(token);
    end(FastXmpp::kCaptchaRequired);
}

// The first end wins: an error reported after a failed authentication does not replace
// kAuthFailed.
void SignInListener::end(int result) {
    if (!ended.exchange(true)) {
        code = result;
    }
}

// True when the handler asked to quit or the input ended, false when the listener ended first.
bool runCliInput(SignInListener& listener, const std::function<void()>& onReady,
                 const std::function<void(const std::string& line, bool& quit)>& handler) {
    // Commands wait until the connection is ready, so a prepared input runs against a signed-in client.
    std::string pending;
    bool announced = false;
    bool quit = false;
    while (!quit && !listener.ended) {
        if (!listener.ready) {
            usleep(20000);
            continue;
        }
        if (!announced) {
            announced = true;
            if (onReady) {
                onReady();
            }
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The 100 ms limit lets the loop notice ended while no input comes.
        if (poll(&input, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            return true;
        }
        pending.append(buffer, static_cast<size_t>(got));
        // A read may hold several lines or part of one: "a\nb\nc" runs a and b and keeps c for the
        // next read. Lines after a quit are not run.
        for (size_t end; !quit && (end = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            handler(line, quit);
        }
    }
    return quit;
}

bool parseCliArguments(int argc, char** argv, const std::map<std::string, bool*>& switches,
                       std::map<std::string, std::string>& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        // Switches take no value; other names starting with "--" take the next argument, whatever
        // it looks like, and a repeated one keeps its last value. --password is refused, as
        // arguments show up in process listings.
        if (const auto found = switches.find(name); found != switches.end()) {
            *found->second = true;
        } else if (name.rfind("--", 0) == 0 && i + 1 < argc && name != "--password") {
            options[name] = argv[++i];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace quorvalen
