#pragma once

#include "base/String.h"

class ZConnection;

namespace quorvalen {

/// What one XMPP connection reads when it is made: the account's settings, the application's choices for
/// this attempt, the identity of this installation, and the fixed names of the known account types. The
/// application fills it (from the settings file and its own state) and hands it to `FastXmpp`, which keeps
/// a copy; nothing here is read again later.
struct XmppConnectionSettings {
    // Account settings.
    String account;   ///< the account type ("Jabber", "Google Talk", "Quorvalen", ...)
    String username;  ///< "user@domain", or a bare user name for account types with a fixed domain
    String password;
    String host;  ///< the server to connect to; empty to look it up (DNS SRV, then the domain)
    String port;  ///< empty for the default port of the encryption mode
    bool compression = false;
    String registrationDomain;  ///< the domain of a registration or recovery exchange
    /// SHA-256 fingerprint (hex) of the one server certificate the user chose to trust although it did not
    /// verify; empty for none.
    String trustedFingerprint;

    // The application's choices for this attempt.
    String connectHost;  ///< server picked by the application, used when `host` is empty
    String connectPort;  ///< its port, used when `port` is empty
    bool registrationRequested = false;
    bool recoveryRequested = false;
    String registrationFormPayload;  ///< inner XML of the filled form; empty to fetch the form

    // This installation, for the resource of the connection.
    String programVersion;  ///< "major.minor.build"
    String machineId;

    // Fixed names of the account types that have one.
    String googleMailDomain = u"gmail.com";
    String googleTalkHost = u"talk.google.com";
    String serviceDomain = u"quorvalen.example";
    String gizmoDomain = u"chat.gizmoproject.com";
    String gizmoHost = u"chat.gizmoproject.com";
    /// The well-known ports a connection falls back to when neither the account nor the domain's SRV record
    /// names one: plain with STARTTLS, direct TLS, and direct TLS to the fixed server of an account type.
    String clientPort = u"5222";
    String directTlsPort = u"5223";
    String fixedServerTlsPort = u"443";
    /// The token service of Google accounts (X-GOOGLE-TOKEN sign-in); only an https:// address is used,
    /// since the request carries the password.
    String clientLoginUrl = u"https://www.google.com/accounts/ClientLogin";

    // The service's own parties, and the domains JIDs are classified by (`jidNetwork`, `jidDisplayName`).
    String botJid = u"service@quorvalen.example";    ///< the only sender whose service messages count
    String msnTransport = u"msn.quorvalen.example";  ///< the transports: the only senders of transport
    String icqTransport = u"icq.quorvalen.example";  ///< subscription requests
    String yahooTransport = u"yahoo.quorvalen.example";
    String aimTransport = u"aim.quorvalen.example";
    String gatewayDomain = u"quorvalen.example";  ///< telephone numbers are users at this domain
    String googleSecondMailDomain = u"googlemail.com";
    /// Namespace of the service's session element in the bot's commands and answers.
    String serviceSessionNamespace = u"http://www.quorvalen.example/session";

    /// The process-wide network context; not owned. Without one no connection can be made.
    ZConnection* network = nullptr;
};

}  // namespace quorvalen
