// How FastXmpp handles received iq stanzas: answers to its own requests by kind, then the chain of
// namespace rules, and the answers the engine gives itself.

#include "base/JidText.h"
#include "base/LocalTime.h"
#include "base/TimeFormat.h"
#include "base/XmlEscape.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/JidClassification.h"
#include "xmpp/XmppNamespaces.h"

namespace quorvalen {

namespace {

// The start of an answer: the request's id, and the requester as addressee unless the request came without
// a from (the server, for the account), where an empty "to" would be a malformed address.
String answerHead(const String& type, const String& to, const String& id) {
    String head = "<iq id='" + xmlEscape(id) + "'";
    if (!to.isEmpty()) {
        head += " to='" + xmlEscape(to) + "'";
    }
    // The type goes in unescaped, so callers must pass a plain literal such as result or error.
    // The tag stays open for the caller to close or fill.
    return head + " type='" + type + "'";
}

}  // namespace

// Only builds the text; sendEmptyResult sends it. With id a1 and an empty to, the result is <iq
// id='a1' type='result'/>.
String FastXmpp::emptyResult(const String& to, const String& id) {
    return answerHead(u"result", to, id) + "/>";
}

bool FastXmpp::sendEmptyResult(const String& to, const String& id) {
    return sendRaw(emptyResult(to, id));
}

bool FastXmpp::isPing(XmlElement stanza) {
    return stanza.name() == String("iq") && stanza.attribute("type") == String("get") &&
           stanza.child("ping").attribute("xmlns") == String(ns::kPing);
}

bool FastXmpp::sendTimeResult(const String& to, const String& id, const String& utc, const String& display) {
    return sendRaw(answerHead(u"result", to, id) + "><query xmlns='" + ns::kTime + "'><utc>" +
                   xmlEscape(utc) + "</utc><display>" + xmlEscape(display) + "</display></query></iq>");
}

bool FastXmpp::sendServiceUnavailable(const String& to, const String& id) {
    return sendRaw(answerHead(u"error", to, id) + "><error type='cancel'><service-unavailable xmlns='" +
                   ns::kStanzaErrors + "'/></error></iq>");
}

// Answers to our own requests are tried first, matched by id and sender together; takePending
// gives 0 when nothing matches. A matched stanza stops here and never reaches the request rules.
void FastXmpp::dispatchIq(XmlElement iq) {
    const String from = iq.attribute("from");
    const String id = iq.attribute("id");
    const String type = iq.attribute("type");
    if (!id.isEmpty()) {
        int detail = 0;
        int kind = takePending(id, from, &detail);
        if (kind != 0) {
            dispatchAnswer(kind, detail, iq, from, type);
            return;
        }
    }
    // The request rules run for every type, because roster results are handled there too. Only an
    // unserved get or set is refused: an iq result or error must not be answered, so an unmatched
    // one is dropped silently.
    if (!dispatchRequest(iq, from, id, type) && (type == String("get") || type == String("set"))) {
        // Nobody here serves it; saying so keeps the requester from waiting for ever.
        sendServiceUnavailable(from, id);
    }
}

// The kind recorded with the request, not the content of the reply, selects the listener call. The
// detail is a number kept with the request and is used only for room lists.
void FastXmpp::dispatchAnswer(int kind, int detail, XmlElement iq, const String& from, const String& type) {
    const bool error = type == String("error");
    if (!error && type != String("result")) {
        return;
    }
    // Stays a null element on success; only the error branches read it.
    XmlElement e = error ? iq.child("error") : XmlElement();
    XmlElement query = iq.child("query");
    switch (kind) {
        case kDiscoItems:
            if (error) {
                notify([&](FastXmppListener& l) { l.onXmppDiscoItemsError(from, e); });
            } else {
                // Success goes to an engine method instead of straight to the listener, which
                // expects parsed items rather than the raw query.
                onDiscoItemsResult(from, query);
            }
            break;
        case kDiscoInfo:
            if (error) {
                notify([&](FastXmppListener& l) { l.onXmppDiscoInfoError(from, e); });
            } else {
                onDiscoInfoResult(from, query);
            }
            break;
        case kRegisterForm:
            notify([&](FastXmppListener& l) {
                error ? l.onXmppRegisterFormError(from, e) : l.onXmppRegisterForm(from, query);
            });
            break;
        case kRegisterSubmit:
            notify([&](FastXmppListener& l) {
                error ? l.onXmppRegisterSubmitError(from, e) : l.onXmppRegisterSubmitOk(from);
            });
            break;
        case kExecuteCommand: {
            XmlElement command = iq.child("command");
            notify([&](FastXmppListener& l) {
                error ? l.onXmppExecuteCommandError(from, e) : l.onXmppExecuteCommandResult(from, command);
            });
            break;
        }
        case kSearchForm:
            notify([&](FastXmppListener& l) {
                error ? l.onXmppSearchFormError(from, e) : l.onXmppSearchForm(from, query);
            });
            break;
        case kSearchSubmit:
            notify([&](FastXmppListener& l) {
                error ? l.onXmppSearchError(from, e) : l.onXmppSearchResult(from, query);
            });
            break;
        // Room lists and forms decide what the user may change in a room, so only the room asked may
        // supply them (matched by id and JID above); there is no call for their errors.
        case kMucAdminList:
            // The detail is the affiliation that was asked for. It comes from the request because
            // an empty list has no item to show it.
            if (!error && query.attribute("xmlns") == String(ns::kMucAdmin)) {
                notify([&](FastXmppListener& l) { l.onXmppMucList(from, detail, query); });
            }
            break;
        case kMucOwnerForm: {
            XmlElement form = query.child("x");
            if (!error && query.attribute("xmlns") == String(ns::kMucOwner) &&
                form.attribute("xmlns") == String(ns::kDataForms)) {
                notify([&](FastXmppListener& l) { l.onXmppMucOwnerForm(from, form); });
            }
            break;
        }
        case kVCard: {
            XmlElement vCard = iq.child("vCard");
            notify([&](FastXmppListener& l) {
                error ? l.onXmppVCardError(from, e) : l.onXmppVCard(from, vCard);
            });
            break;
        }
        // A kind without a case is still used up: dispatchIq has already taken it and does not try
        // the request rules.
        default:
            break;
    }
}

// Rules are tried in order and the first match wins. Returning true means the stanza is dealt
// with, not that an answer was sent; it keeps dispatchIq from adding a refusal.
bool FastXmpp::dispatchRequest(XmlElement iq, const String& from, const String& id, const String& type) {
    const bool get = type == String("get");
    const bool set = type == String("set");
    const bool result = type == String("result");
    XmlElement query = iq.child("query");
    const String space = query.attribute("xmlns");

    // The roster and the shared status belong to the account: only its server may change them.
    if ((result || set) && isFromAccount(from)) {
        // A roster set from anyone else skips this block, matches no later rule by its namespace
        // and ends as service-unavailable. Only a set is acknowledged, since a result is itself an
        // answer.
        if (space == String(ns::kRoster)) {
            notify([&](FastXmppListener& l) { l.onXmppRoster(iq); });
            if (set) {
                sendEmptyResult(from, id);
            }
            return true;
        }
        if (space == String(ns::kSharedStatus)) {
            onSharedStatus(iq);
            if (set) {
                sendEmptyResult(from, id);
            }
            return true;
        }
    }
    if (!iq.child("session").isNull()) {
        notify([&](FastXmppListener& l) { l.onXmppSession(iq); });
        return true;
    }
    // Requests the application hears of but does not serve are refused at once (the listener must not
    // answer them).
    auto declined = [&](auto call) {
        // The listener hears of the request before the refusal is sent. Returning true lets each
        // rule end in one statement and prevents a second refusal from dispatchIq.
        notify(call);
        sendServiceUnavailable(from, id);
        return true;
    };
    // The get test matters: a version result that matched no request must not be answered with an
    // error.
    if (get && space == String(ns::kVersion)) {
        return declined([&](FastXmppListener& l) { l.onXmppVersionRequest(from, id); });
    }
    const String body = iq.child("halvermoss").child("body").text();
    // The resource is stripped first, so bot@host/a and bot@host/b both count as bot@host. With an
    // empty body or another sender, the later rules still get their turn.
    if (!body.isEmpty() && sameJid(stripResource(from), settings_.botJid)) {
        notify([&](FastXmppListener& l) { l.onXmppHalvermossMessage(body, from); });
        return true;
    }
    if (set && space == String(ns::kTransportSubscribe) && isTransport(from)) {
        // The subscriber is the JID inside the item, not the transport that sent the iq. Without
        // one, nothing is reported, yet the stanza still counts as handled.
        const String jid = query.child("item").attribute("jid");
        if (!jid.isEmpty()) {
            notify([&](FastXmppListener& l) { l.onXmppSubscribe(jid); });
        }
        return true;
    }
    if (get && space == String(ns::kDiscoInfo)) {
        return declined([&](FastXmppListener& l) { l.onXmppDiscoInfoRequest(from, id); });
    }
    // The transfer rules apply to set alone. Each of the first four recognises its own child
    // element by namespace, while the bytestream rule uses the namespace of the query read at the
    // top.
    if (set) {
        XmlElement si = iq.child("si");
        if (si.attribute("xmlns") == String(ns::kSi) &&
            si.attribute("profile") == String(ns::kSiFileTransfer)) {
            return declined([&](FastXmppListener& l) { l.onXmppFileOffer(from, id, si); });
        }
        XmlElement open = iq.child("open");
        if (open.attribute("xmlns") == String(ns::kIbb)) {
            return declined([&](FastXmppListener& l) { l.onXmppIbbOpen(from, id, open); });
        }
        XmlElement data = iq.child("data");
        if (data.attribute("xmlns") == String(ns::kIbb)) {
            // The 1 tells the listener that the data came in an iq, which gets an answer;
            // dispatchMessage passes 0 for data in a message, which gets none.
            return declined([&](FastXmppListener& l) { l.onXmppIbbData(from, id, data, 1); });
        }
        XmlElement close = iq.child("close");
        if (close.attribute("xmlns") == String(ns::kIbb)) {
            return declined([&](FastXmppListener& l) { l.onXmppIbbClose(from, id, close); });
        }
        if (space == String(ns::kBytestreams)) {
            return declined([&](FastXmppListener& l) { l.onXmppBytestreamQuery(from, id, query); });
        }
    }
    // An empty result is the whole answer to a ping, so the listener is not told.
    if (isPing(iq)) {
        sendEmptyResult(from, id);
        return true;
    }
    if (get && space == String(ns::kLast)) {
        return declined([&](FastXmppListener& l) { l.onXmppLastActivityRequest(from, id); });
    }
    if (get && space == String(ns::kTime)) {
        // Both fields are formatted from a single clock reading, so they describe the same moment
        // even if a second passes in between.
        LocalTime now = currentLocalTime();
        sendTimeResult(from, id, formatDelayStamp(now), formatDateTime(now));
        return true;
    }
    // No rule matched: dispatchIq refuses a get or set and ignores anything else.
    return false;
}

// Compares the sender with the four configured transports, passing it as received, without the
// stripResource step used for the bot. The list holds pointers, so the settings strings are not
// copied.
bool FastXmpp::isTransport(const String& from) const {
    for (const String* transport : {&settings_.msnTransport, &settings_.icqTransport,
                                    &settings_.yahooTransport, &settings_.aimTransport}) {
        // An unset transport is skipped, so it cannot match an iq that came without a from.
        if (!transport->isEmpty() && sameJid(from, *transport)) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvalen
