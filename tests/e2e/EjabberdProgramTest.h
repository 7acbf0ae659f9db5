#pragma once

#include "servers/EjabberdServer.h"
#include "support/TestSupport.h"

#include "app/DataFolderPreparation.h"
#include "base/DataFolders.h"
#include "data/ConfigFile.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace e2e {

/// The program's data folder with a Jabber account for alice on an ejabberd of the test's own (its options set
/// before `startWithAlice`), the run's CA trusted and the service's names pointing at the test server.
class EjabberdProgramTest : public ::testing::Test {
protected:
    /// Starts the server, makes alice with the password and stores her remembered account. Fails the test
    /// (fatally) when the server does not start.
    void startWithAlice(const std::string& password) {
        ASSERT_TRUE(server_.start()) << server_.log();
        ASSERT_TRUE(server_.addUser("alice", password)) << server_.log();
        caFile_ = std::make_unique<testsupport::ScopedEnv>("SSL_CERT_FILE", server_.caFile().c_str());
        ASSERT_EQ(quorvalen::prepareDataFolder(), 0);
        quorvalen::selectLanguage(u"en");
        quorvalen::writeConfigFile(u"endpoints.txt",
                                   u"serviceDomain=localhost\r\nstunHost=127.0.0.1\r\nturnHost=127.0.0.1\r\n"
                                   u"logHost=127.0.0.1\r\ngoogleTalkHost=127.0.0.1\r\n");
        quorvalen::Settings& stored = quorvalen::settings();
        stored.account = u"Jabber";
        stored.username = u"alice@localhost";
        stored.password = quorvalen::String::fromUtf8(password);
        stored.rememberPassword = true;
        stored.host = u"127.0.0.1";
        stored.port = quorvalen::String::number(server_.starttlsPort());
        stored.encryption = u"tls_always";
        stored.firstRun = false;
        quorvalen::saveSettings();
    }
    void TearDown() override {
        server_.stop();
        quorvalen::setDataFolder(quorvalen::String());
    }

    testsupport::TempDir dataHome_;
    testsupport::ScopedEnv xdgData_{"XDG_DATA_HOME", dataHome_.path().c_str()};
    testservers::EjabberdServer server_;
    std::unique_ptr<testsupport::ScopedEnv> caFile_;
};

}  // namespace e2e
