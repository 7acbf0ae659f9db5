#pragma once

#include "app/CallOwner.h"
#include "app/ServiceEndpoints.h"
#include "base/String.h"

#include <cstdint>
#include <functional>

class ZConnection;

namespace quorvalen {

class CallQueue;
class WorkerList;
class XmppConnectionPort;
struct Settings;

/// What the service-bot concern asks of the controller. Thread: UI thread.
class ServiceBotHost {
public:
    virtual ~ServiceBotHost() = default;
    /// The current connection, or null.
    virtual XmppConnectionPort* botConnection() const = 0;
    /// The process's shared network object (the call engine's relays, the probe); null before the first
    /// sign-in.
    virtual ZConnection* botNetwork() const = 0;
    /// Shows the text as an ordinary chat message from the sender.
    virtual void showBotMessage(const String& from, const String& body) = 0;
    /// Appends an information line (plain text, colour 0xRRGGBB) to the bot's chat window, when it has one.
    virtual void appendBotLine(const String& text, std::uint32_t colour) = 0;
    /// The bot named the personal page and balance: they are kept and the button rows show them.
    virtual void setPersonalPage(const String& url, const String& balance) = 0;
    /// True, once per sign-in, when the first roster asked for the relay lists; the flag is cleared.
    virtual bool takeRosterArrivedFlag() = 0;
    /// Asks the bot for the personal page ("mypage") and notes when.
    virtual void requestPersonalPage() = 0;
    /// New relay lists arrived: the relays are probed and ranked (the relays concern).
    virtual void startRelayProbe() = 0;
};

/// What the concern is given (borrowed; each must outlive it).
struct ServiceBotServices {
    Settings* settings = nullptr;
    ServiceEndpoints endpoints;
    /// Where the probes' answers are posted to the UI thread.
    CallQueue* queue = nullptr;
    /// Runs the probes; null: "#setturn" and "#setstun" set the relay but answer nothing.
    WorkerList* workers = nullptr;
    /// The local wall clock in seconds; empty uses `currentLocalTime`.
    std::function<std::int64_t()> localTime;
};

/// The service's bot: its replies (relay and server lists, the personal page and balance, texts for the
/// user) and the "#" commands typed into its chat, which read and set the relays of the network object.
///
/// Only accounts on the own service talk to the bot, and only the bot's own bare JID is heard: a reply from
/// anyone else, even with the same text, is dropped. The personal page may move the base of the service's
/// web pages (`siteBase`), only to an https address; the bases of the updates and crash uploads are not
/// this base and never move.
///
/// Thread: UI thread; a relay probe blocks a worker thread of the list, whose answer is posted back with this
/// object's token, so an answer for a concern that is gone is dropped. Ownership: borrows its services and
/// host.
class ServiceBot {
public:
    /// The colour of every answer to a typed command.
    static constexpr std::uint32_t kAnswerColour = 0x1E00FF;

    ServiceBot(const ServiceBotServices& services, ServiceBotHost& host);

    /// A reply of the bot (body first, as the connection reports it).
    void onReply(const String& body, const String& from);
    /// A "#" line typed into the bot's chat.
    void runCommand(const String& text);
    /// The lists of a "setmobile_response" reply are stored; a reply of 5 fields or more starts a probe pass.
    void takeRelayLists(const String& body);
    /// The base URL of the service's web pages, without a trailing "/".
    const String& siteBase() const { return siteBase_; }

private:
    bool isOwnServiceAccount() const;
    /// Sets the TURN (turn) or STUN relay of the network object and probes it on a worker.
    void setAndProbeRelay(bool turn, const String& relayHost, const String& relayPort);
    std::int64_t now() const;

    ServiceBotServices services_;
    ServiceBotHost& host_;
    String siteBase_;
    CallOwner owner_;
};

}  // namespace quorvalen
