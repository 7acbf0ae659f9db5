#pragma once

#include "base/String.h"

namespace quorvalen {

/// The names of the maker's service and of the outside services the program talks to, in one record. The
/// defaults are the program's built-in values; a file "endpoints.txt" in the config folder may replace any of
/// them (one "key=value" line each, keys as the member names), which is how tests point the program at
/// servers of their own.
struct ServiceEndpoints {
    String serviceDomain = u"quorvalen.example";  ///< the own service's XMPP domain
    String botJid = u"service@quorvalen.example";
    String googleMailDomain = u"gmail.com";
    String googleTalkHost = u"talk.google.com";  ///< used with port "443"
    String gizmoDomain = u"chat.gizmoproject.com";
    String stunHost = u"stun.quorvalen.example";
    String stunPort = u"19302";
    String turnHost = u"turn.quorvalen.example";
    String turnPort = u"19222";
    String relayScrambleKey = u"90";              ///< decimal byte of the relay protocol's scrambling
    String mediaKey;                              ///< the media key, hex; empty for none
    String logHost = u"log.quorvalen.example";    ///< the remote log (syslog over UDP), with debug logging on
    String logPort = u"514";
    String siteBase = u"https://www.quorvalen.example/";
    String paymentTransport = u"payment.quorvalen.example";
    String supportAddress = u"support@quorvalen.example";
    /// The maker's own domain: registration forms from hosts ending in it get the own service's rules.
    String makerDomain = u"halvermoss.example";
    String updateKey;  ///< public key the installers are checked against, PEM; empty refuses every update

    friend bool operator==(const ServiceEndpoints&, const ServiceEndpoints&) = default;
};

/// The address of a page of the maker's web site: `siteBase` without its trailing "/" followed by the path
/// (which starts with "/"). "" when the base is not an HTTPS address, so that nothing of the user's, and no
/// program to run, travels in the clear.
String siteUrl(const ServiceEndpoints& endpoints, const String& path);

/// The defaults overlaid with the lines of "endpoints.txt" in the config folder. Lines without "=", blank
/// values and unknown keys are ignored. Any thread.
ServiceEndpoints loadServiceEndpoints();

}  // namespace quorvalen
