#include "XmppTestServer.h"

namespace testservers {

bool XmppTestServer::makeCertificates(const std::vector<std::string>& extraNames) {
    ca_ = std::make_unique<testsupport::TestCa>(dir_.path());
    if (!ca_->ok()) {
        return false;
    }
    std::vector<std::string> names = {domain_};
    names.insert(names.end(), extraNames.begin(), extraNames.end());
    certificate_ = ca_->issue("server", names);
    return !certificate_.certPath.empty();
}

}  // namespace testservers
