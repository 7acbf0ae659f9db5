#pragma once

#include "base/XmlElement.h"
#include "base/ZString.h"

#include <functional>
#include <string>

/// Between the XMPP engine and the call engine: hands the session element of a peer's IQ set to the
/// manager's `OnSession`, and writes the IQs the call engine asks to send (the acknowledgement, the set
/// carrying our session element, the error answer).
///
/// Only an IQ of type "set" whose "session" child (prefixed or not) is in the session namespace is handed
/// on: results and errors carry elements we sent ourselves and are never read as the peer's.
///
/// Thread: `Relay` on the XMPP connection thread; the writers are pure and run on any thread.
class VandrelSessionRelay {
public:
    /// Receives the element's source text (UTF-8), the IQ's id, from and to (UTF-8).
    using Handler =
        std::function<void(const ZString& text, const ZString& iqId, const ZString& from, const ZString& to)>;

    explicit VandrelSessionRelay(Handler handler) : handler_(std::move(handler)) {}

    /// True when the IQ was handed on.
    bool Relay(const quorvalen::XmlElement& iq) const;

    /// "<iq xmlns='jabber:client' type='result' id='ID' to='TO'/>", both values escaped.
    static std::string ResultIq(const ZString& iqId, const ZString& to);
    /// The IQ set carrying a session element (passed byte for byte) to a peer.
    static std::string SetIq(const std::string& iqId, const ZString& to, const ZString& stanza);
    /// The error answer with one stanza error condition; a condition not named by RFC 6120 is sent as
    /// "undefined-condition".
    static std::string ErrorIq(const ZString& iqId, const ZString& to, const ZString& condition);

private:
    Handler handler_;
};
