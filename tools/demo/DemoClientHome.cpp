#include "DemoClientHome.h"

#include "DemoServer.h"
#include "support/TestSupport.h"

#include "base/DataFolders.h"
#include "data/ConfigFile.h"
#include "data/Settings.h"
#include "platform/DataFolder.h"

#include <filesystem>
#include <system_error>

namespace demo {

DemoClientHome::DemoClientHome(const std::string& folder)
    : dataHome_(folder + "/data"), configHome_(folder + "/config") {}

bool DemoClientHome::write(const std::string& jid, const std::string& password, int port) {
    using quorvalen::String;
    std::error_code error;
    for (const std::string& folder : {dataHome_, configHome_}) {
        std::filesystem::create_directories(folder, error);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    // The program's code finds both folders through the environment, as the client will.
    testsupport::ScopedEnv data("XDG_DATA_HOME", dataHome_.c_str());
    testsupport::ScopedEnv config("XDG_CONFIG_HOME", configHome_.c_str());
    if (const int code = quorvalen::createFolders(); code != 0) {
        failure_ = "the client's data folder was not made (" + std::to_string(code) + ")";
        return false;
    }
    dataFolder_ = quorvalen::dataFolder().toUtf8();
    quorvalen::Settings& settings = quorvalen::settings();
    settings = quorvalen::Settings();
    settings.account = u"Jabber";
    settings.username = String::fromUtf8(jid);
    settings.password = String::fromUtf8(password);
    settings.rememberPassword = true;
    settings.host = u"127.0.0.1";
    settings.port = String::number(port);
    settings.encryption = u"tls_always";
    settings.firstRun = false;
    // Discovery and registration start at the demo server, which has both.
    const String serverDomain = String::fromUtf8(jid.substr(jid.find('@') + 1));
    settings.discoServers = quorvalen::Vector<String>(std::vector<String>{serverDomain});
    settings.registrationDomain = serverDomain;
    const int saved = quorvalen::saveSettings();
    // The service's own domain is not the demo server's: on the server's domain every contact would count
    // as reached through the service's telephone gateway and show a call button. It is the demo's
    // component, which is also the payment transport and says what the demo does not have.
    const String service = String::fromUtf8(DemoServer::kServiceDomain);
    const int endpoints = quorvalen::writeConfigFile(
        u"endpoints.txt", u"serviceDomain=" + service + u"\r\npaymentTransport=" + service +
                              u"\r\nstunHost=127.0.0.1\r\nturnHost=127.0.0.1\r\nlogHost=127.0.0.1\r\n"
                              u"googleTalkHost=127.0.0.1\r\n");
    settings = quorvalen::Settings();
    quorvalen::setDataFolder(String());
    if (saved != 0 || endpoints != 0) {
        failure_ = "the client's settings were not written (" + std::to_string(saved) + ", " +
                   std::to_string(endpoints) + ")";
        return false;
    }
    return true;
}

std::vector<std::string> DemoClientHome::environment(const std::string& caFile) const {
    return {"XDG_DATA_HOME=" + dataHome_, "XDG_CONFIG_HOME=" + configHome_, "SSL_CERT_FILE=" + caFile};
}

}  // namespace demo
