// Sign-in of FastXmpp: SASL DIGEST-MD5, PLAIN and X-GOOGLE-TOKEN (with its token service), and the non-SASL
// login. Nothing here writes a log line: credentials, the exchanges that carry them and the token service's
// answers stay out of every log.

#include "base/Base64.h"
#include "base/HexText.h"
#include "base/HttpRequest.h"
#include "base/TextUtils.h"
#include "base/XmlEscape.h"
#include "xmpp/DigestMd5.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/XmppNames.h"

#include <string>

namespace quorvalen {

namespace {

const char* const kSaslOpen = "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='";

/// The outcome a SASL exchange ends with: only "success" signs in.
int saslOutcome(XmlElement answer, int refused) {
    String name = answer.name();
    if (name == String("success")) {
        return 0;
    }
    return name == String("failure") ? refused : -1;
}

/// A zero byte, the first value, a zero byte, the second: the message of PLAIN and X-GOOGLE-TOKEN.
String nulSeparated(const std::string& first, const std::string& second) {
    std::string message;
    message += '\0';
    message += first;
    message += '\0';
    message += second;
    return base64EncodeString(String::fromBytes(message));
}

/// The quoted value of the directive in a DIGEST-MD5 challenge: the text after name=" up to the next quote.
std::string quotedDirective(const std::string& challenge, const std::string& name) {
    std::string marker = name + "=\"";
    size_t at = challenge.find(marker);
    if (at == std::string::npos) {
        return std::string();
    }
    at += marker.size();
    size_t end = challenge.find('"', at);
    return end == std::string::npos ? std::string() : challenge.substr(at, end - at);
}

/// The rspauth value of a server's final DIGEST-MD5 data (quoted or not); empty when there is none.
std::string rspauth(XmlElement element) {
    std::string data = base64DecodeString(element.text()).bytes();
    size_t at = data.find("rspauth=");
    if (at == std::string::npos) {
        return std::string();
    }
    std::string value = data.substr(at + 8, data.find(',', at) - at - 8);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

/// The rest of the line after the key in a token service's answer (to the line feed or the end).
String answerLine(const String& answer, const char* key) {
    String rest = textAfter(String(key), answer);
    int end = rest.indexOf(String("\n"));
    String line = end < 0 ? rest : rest.substring(0, end);
    return line.endsWith(String("\r")) ? line.substring(0, line.length() - 1) : line;
}

}  // namespace

bool FastXmpp::passwordMayBeSent() const {
    // An unknown mode runs without TLS like "no_encryption", but only the user's explicit choice of no
    // encryption lets the password itself go out in the clear.
    return encryptionMode_ == String(encryptionmode::kNone) || stream_->connection().isEncrypted();
}

int FastXmpp::authenticate(bool& sasl) {
    sasl = true;
    if (stream_->hasMechanism(String("DIGEST-MD5"))) {
        return authDigestMd5(domain_, user_, password_);
    }
    if (stream_->hasMechanism(String("PLAIN")) && passwordMayBeSent()) {
        return authPlain(password_, user_);
    }
    if (stream_->hasMechanism(String("X-GOOGLE-TOKEN"))) {
        return authGoogleToken(user_, password_, domain_);
    }
    sasl = false;
    return authLegacy(password_, getResource(), user_, stream_->getStreamId());
}

int FastXmpp::authPlain(const String& password, const String& user) {
    // RFC 4616: no authorization identity, then the user as typed and the password.
    XmlElement answer;
    int result = exchange(
        String(kSaslOpen) + "PLAIN'>" + nulSeparated(user.toUtf8(), password.toUtf8()) + "</auth>", answer);
    return result != 0 ? result : saslOutcome(answer, kAuthFailed);
}

int FastXmpp::authDigestMd5(const String& domain, const String& user, const String& password) {
    XmlElement answer;
    int result = exchange(String(kSaslOpen) + "DIGEST-MD5'/>", answer);
    if (result != 0) {
        return result;
    }
    if (answer.name() != String("challenge")) {
        return -1;
    }
    std::string challenge = base64DecodeString(answer.text()).bytes();
    std::string realm = quotedDirective(challenge, "realm");
    if (realm.empty()) {
        realm = domain.toUtf8();
    }
    const std::string nonce = quotedDirective(challenge, "nonce");
    const std::string userName = user.toLowerCase().toUtf8();
    const std::string secret = password.toUtf8();
    const std::string cnonce = randomText_(16).toUtf8();
    const std::string digestUri = "xmpp/" + domain.toUtf8();
    const std::string qop = "auth";
    const std::string nc = "00000001";
    std::string reply =
        "username=\"" + userName + "\",realm=\"" + realm + "\",nonce=\"" + nonce + "\",cnonce=\"" + cnonce +
        "\",nc=" + nc + ",qop=" + qop + ",digest-uri=\"" + digestUri +
        "\",response=" + digestMd5Response(nonce, userName, realm, secret, cnonce, qop, digestUri, nc) +
        ",charset=utf-8";
    result = exchange("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" +
                          base64EncodeString(String::fromBytes(reply)) + "</response>",
                      answer);
    if (result != 0) {
        return result;
    }
    // The server proves that it knows the password too, in a second challenge or with its success; a
    // server whose proof is wrong is not the one the user signed up with. (A success without any proof is
    // taken as it is.)
    const std::string proof =
        digestMd5ResponseAuth(nonce, userName, realm, secret, cnonce, qop, digestUri, nc);
    if (answer.name() == String("challenge")) {
        if (rspauth(answer) != proof) {
            return -1;
        }
        result = exchange(String("<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/>"), answer);
        if (result != 0) {
            return result;
        }
    } else if (answer.name() == String("success")) {
        std::string given = rspauth(answer);
        if (!given.empty() && given != proof) {
            return -1;
        }
    }
    return saslOutcome(answer, kAuthFailed);
}

int FastXmpp::authGoogleToken(const String& user, const String& password, const String& domain) {
    String token;
    int result = clientLogin(user + "@" + domain, password, token);
    if (result == kCaptchaRequired) {
        std::lock_guard<std::mutex> hold(mutex_);
        captchaToken_ = token;
    }
    if (result != 0) {
        return result;
    }
    {
        std::lock_guard<std::mutex> hold(mutex_);
        captchaToken_ = String();
    }
    XmlElement answer;
    result = exchange(
        String(kSaslOpen) + "X-GOOGLE-TOKEN'>" + nulSeparated(user.toUtf8(), token.bytes()) + "</auth>",
        answer);
    return result != 0 ? result : saslOutcome(answer, kAuthFailed);
}

int FastXmpp::clientLogin(const String& email, const String& password, String& token) {
    token = String();
    HttpRequest request;
    // The password travels in the request body, so only to a verified HTTPS server.
    if (request.setUrl(settings_.clientLoginUrl) != 0 || request.scheme() != String("https://")) {
        return -1;
    }
    request.formFields[String("accountType")] = String("HOSTED_OR_GOOGLE");
    request.formFields[String("Email")] = email;
    request.formFields[String("Passwd")] = password;
    request.formFields[String("service")] = String("mail");
    request.formFields[String("Session")] = String("true");
    // The status says nothing the body does not; a failed request leaves an empty answer.
    String answer;
    if (request.perform(String(), String(), String("POST")) == 0) {
        answer = request.responseBody();
    }
    if (answer.indexOf(String("Error=CaptchaRequired")) >= 0) {
        token = answerLine(answer, "CaptchaToken=");
        return kCaptchaRequired;
    }
    if (answer.indexOf(String("Error=BadAuthentication")) >= 0) {
        return kAuthFailed;
    }
    if (answer.indexOf(String("Error=")) >= 0 || answer.indexOf(String("Auth=")) < 0) {
        return -1;
    }
    token = answerLine(answer, "Auth=");
    return 0;
}

int FastXmpp::authLegacy(const String& password, const String& resource, const String& user,
                         const String& streamId) {
    const String head = "<query xmlns='jabber:iq:auth'><username>" + xmlEscape(user) + "</username>";
    XmlElement answer;
    int result = exchange("<iq type='get' id='auth_1'>" + head + "</query></iq>", answer);
    if (result != 0) {
        return result;
    }
    if (answer.attribute("type") != String("result")) {
        return -1;
    }
    XmlElement fields = answer.child("query");
    String proof;
    if (!fields.child("digest").isNull()) {
        proof = "<digest>" + sha1Hex(streamId.encodeUtf8() + password.encodeUtf8()) + "</digest>";
    } else if (!fields.child("password").isNull()) {
        if (!passwordMayBeSent()) {
            return -1;
        }
        proof = "<password>" + xmlEscape(password) + "</password>";
    } else {
        // Nothing this login could prove the password with.
        return kAuthFailed;
    }
    result = exchange("<iq type='set' id='auth_2'>" + head + proof + "<resource>" + xmlEscape(resource) +
                          "</resource></query></iq>",
                      answer);
    if (result != 0) {
        return result;
    }
    return answer.attribute("type") == String("result") ? 0 : kAuthFailed;
}

}  // namespace quorvalen
