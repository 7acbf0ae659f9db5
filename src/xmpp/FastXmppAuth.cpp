// Sign-in of FastXmpp with SASL.

#include "base/Base64.h"
#include "xmpp/FastXmpp.h"

#include <string>

namespace quorvalen {

int FastXmpp::authPlain(const String& password, const String& user) {
    // RFC 4616: no authorization identity, then the user as typed and the password, each after a zero byte.
    std::string message;
    message += '\0';
    message += user.toUtf8();
    message += '\0';
    message += password.toUtf8();
    XmlElement answer;
    int result = exchange(String("<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>") +
                              base64EncodeString(String::fromBytes(message)) + "</auth>",
                          answer);
    if (result != 0) {
        return result;
    }
    return answer.name() == String("failure") ? kAuthFailed : 0;
}

}  // namespace quorvalen
