// xmpp-cli: signs in with the XMPP engine, prints every listener event as one line on standard output
// (the user names and passwords of call candidates masked), prints "jid <full JID>" once signed in, and
// sends what standard input asks for once the connection is ready:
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

#include "CliSupport.h"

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

using quorvalen::printCliLine;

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

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options = {{"--encryption", "tls_if_available"},
                                                  {"--account", "Jabber"}};
    bool rosterLoaded = false;
    bool compress = false;
    if (!quorvalen::parseCliArguments(argc, argv, {{"--roster-loaded", &rosterLoaded}, {"--compress", &compress}},
                                      options)) {
        std::cerr << kUsage;
        return 64;
    }
    quorvalen::XmppConnectionSettings settings;
    if (!quorvalen::readCliAccount(options, "XMPP_CLI_PASSWORD", settings)) {
        std::cerr << kUsage;
        return 64;
    }
    ZConnection network(false);
    settings.compression = compress;
    settings.programVersion = String::fromUtf8(QUORVALEN_VERSION);
    settings.machineId = u"xmpp-cli";
    settings.network = &network;

    quorvalen::SignInListener listener;
    quorvalen::FastXmpp engine(&listener, String::fromUtf8(options["--encryption"]), rosterLoaded, settings);
    engine.resume();

    const bool quit = quorvalen::runCliInput(
        listener,
        [&] {
            // The full JID others reach this client at.
            printCliLine("jid " + engine.getFullJid().toUtf8());
        },
        [&](const std::string& line, bool& stop) { runCommand(engine, line, stop); });
    if (quit) {
        engine.stop();
        engine.join();
        printCliLine("result 0");
        return 0;
    }
    engine.join();
    printCliLine("result " + std::to_string(listener.code.load()));
    return quorvalen::cliExitStatus(listener.code);
}
