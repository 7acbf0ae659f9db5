/*
 * Handles both directions of the bot's chat: replies are filtered by sender, classified and turned
 * into stored lists, a new page base or calls to the host, while typed commands read or set the
 * network object's relays. State is changed on the UI thread. A relay probe is the one step that
 * leaves it, and its answer comes back through the call queue.
 */
#include "app/ServiceBot.h"

#include "app/CallQueue.h"
#include "app/LoginRules.h"
#include "app/ServiceBotReplies.h"
#include "app/WorkerList.h"
#include "base/LocalTime.h"
#include "base/TextUtils.h"
#include "data/AddressListUrls.h"
#include "data/RelayLists.h"
#include "data/ServerAddressList.h"
#include "data/Settings.h"
#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"

namespace quorvalen {

// The base is normalized here, so pages can be appended with a "/" even before a reply replaces
// it.
ServiceBot::ServiceBot(const ServiceBotServices& services, ServiceBotHost& host)
    : services_(services), host_(host), siteBase_(normalizedSiteBase(services.endpoints.siteBase)) {}

bool ServiceBot::isOwnServiceAccount() const {
    // The qualified name selects the free function; unqualified, the lookup would stop at this
    // member, which takes no account.
    return services_.settings != nullptr && quorvalen::isOwnServiceAccount(services_.settings->account);
}

std::int64_t ServiceBot::now() const { return services_.localTime ? services_.localTime() : currentLocalTime(); }

void ServiceBot::onReply(const String& body, const String& from) {
    // Both JIDs are reduced to bare form, so the bot is recognised whichever resource it answers
    // from.
    if (!isOwnServiceAccount() || bareJid(from) != bareJid(services_.endpoints.botJid)) {
        return;
    }
    switch (classifyBotReply(body)) {
    case BotReplyKind::RelayLists:
        takeRelayLists(body);
        // The personal page is requested here, after the relay lists, and once per sign-in because
        // taking the flag clears it. This happens even when the lists were incomplete and
        // takeRelayLists stored nothing.
        if (host_.takeRosterArrivedFlag()) {
            host_.requestPersonalPage();
        }
        break;
    case BotReplyKind::PersonalPage: {
        const PersonalPageReply reply = parsePersonalPageReply(body);
        const String base = siteBaseOfPersonalPage(reply.url);
        // A URL that yields no https base leaves the previous base in force, though the URL and
        // balance still go to the host.
        if (!base.isEmpty()) {
            siteBase_ = base;
        }
        host_.setPersonalPage(reply.url, reply.balance);
        break;
    }
    case BotReplyKind::ChatText: host_.showBotMessage(from, body); break;
    case BotReplyKind::ReportEcho:
    case BotReplyKind::Ignored: break;
    }
}

void ServiceBot::takeRelayLists(const String& body) {
    const RelayListsReply reply = parseRelayListsReply(body);
    if (!reply.complete) {
        return;
    }
    // Each list is stored on its own and only when it has entries, so an empty or undecodable
    // field can't wipe what an earlier reply supplied. The probe pass below starts for any
    // complete reply, even if all four were empty.
    if (!reply.urls.empty()) {
        setUrlList(reply.urls);
    }
    if (!reply.servers.empty()) {
        saveIpList(reply.servers, now(), true);
    }
    if (!reply.stunRelays.empty()) {
        mergeStunList(reply.stunRelays);
    }
    if (!reply.turnRelays.empty()) {
        mergeTurnList(reply.turnRelays);
    }
    host_.startRelayProbe();
}

// Commands match whole and case-sensitively on the first word; anything else is silently ignored.
void ServiceBot::runCommand(const String& text) {
    const Vector<String> words = splitString(text, String(u" "));
    if (words.empty()) {
        return;
    }
    const String& command = words[0];
    ZConnection* network = host_.botNetwork();
    const auto relayText = [&](bool turn) {
        ZString relayHost;
        ZString relayPort;
        if (network != nullptr) {
            if (turn) {
                network->GetTURNServer(&relayHost, &relayPort);
            } else {
                network->GetSTUNServer(&relayHost, &relayPort);
            }
        }
        return String(u"# ") + String(relayHost.c_str()) + u":" + String(relayPort.c_str());
    };
    if (command == String(u"#turn")) {
        host_.appendBotLine(relayText(true), kAnswerColour);
    } else if (command == String(u"#stun")) {
        host_.appendBotLine(relayText(false), kAnswerColour);
    } else if (command == String(u"#turnlist")) {
        host_.appendBotLine(relayListAnswer(getTurnList()), kAnswerColour);
    } else if (command == String(u"#stunlist")) {
        host_.appendBotLine(relayListAnswer(getStunList()), kAnswerColour);
    } else if (command == String(u"#setturn") || command == String(u"#setstun")) {
        // For example, "#setturn relay.example:3478" gives host "relay.example" and port "3478";
        // an unusable argument changes nothing and gets no answer.
        const RelayAddress relay = parseRelayArgument(words);
        if (relay.usable) {
            setAndProbeRelay(command == String(u"#setturn"), relay.host, relay.port);
        }
    }
}

void ServiceBot::setAndProbeRelay(bool turn, const String& relayHost, const String& relayPort) {
    ZConnection* network = host_.botNetwork();
    const std::string hostText = relayHost.toUtf8();
    const std::string portText = relayPort.toUtf8();
    if (network != nullptr) {
        if (turn) {
            network->SetTURNServer(hostText.c_str(), portText.c_str());
            // Emptying the second slot keeps an earlier second relay from staying in use beside
            // the typed one.
            network->SetTURNServer2("", "");
        } else {
            network->SetSTUNServer(hostText.c_str(), portText.c_str());
            network->SetSTUNServer2("", "");
        }
    }
    if (services_.workers == nullptr || services_.queue == nullptr) {
        return;
    }
    // The probe blocks for up to a few seconds: it runs on a worker, which copies what it needs (the
    // network object outlives every worker) and posts the answer.
    services_.workers->startWorker(
        [network, hostText, portText, queue = services_.queue, token = owner_.token(), this] {
            // These defaults are what the user sees when there is no network object or the probe
            // fails. The probe writes to separate variables, copied only on a return of 1, so
            // values from a failed probe never reach the answer.
            int level = 0;
            int latency = QuorvalenStunIp::kUnknownLatency;
            if (network != nullptr) {
                ZString probeHost(hostText.c_str());
                ZString probePort(portText.c_str());
                int measuredLevel = 0;
                int measuredLatency = 0;
                if (network->ProbeSTUN(&probeHost, &probePort, &measuredLevel, &measuredLatency) == 1) {
                    level = measuredLevel;
                    latency = measuredLatency;
                }
            }
            const String answer = relayProbeAnswer(level, latency);
            // The worker only carries the object pointer along; the host is touched inside the
            // posted call, on the UI thread, and the token drops that call if the object is gone.
            queue->post(token, "ServiceBot::onRelayProbed",
                        [this, answer] { host_.appendBotLine(answer, kAnswerColour); });
        });
}

}  // namespace quorvalen
