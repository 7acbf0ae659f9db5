#pragma once

#include "e2e/E2eSession.h"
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

/// The program against an ejabberd of its own on 127.0.0.1, in a private data folder. A test's SetUp
/// configures and starts `server_`, then calls `prepareProgram`, then saves the account it needs.
class EjabberdProgramTest : public ::testing::Test {
protected:
    /// Trusts the server's test CA and prepares the data folder, the English texts and the endpoints, with
    /// every service name on the loopback address.
    void prepareProgram() {
        caFile_ = std::make_unique<testsupport::ScopedEnv>("SSL_CERT_FILE", server_.caFile().c_str());
        ASSERT_EQ(quorvalen::prepareDataFolder(), 0);
        quorvalen::selectLanguage(u"en");
        quorvalen::writeConfigFile(
            u"endpoints.txt",
            quorvalen::String(u"serviceDomain=localhost\r\nstunHost=127.0.0.1\r\nturnHost=127.0.0.1\r\n"
                              u"logHost=127.0.0.1\r\ngoogleTalkHost=127.0.0.1\r\n") +
                quorvalen::String::fromUtf8(E2eSession::unusedServicePorts()));
    }
    /// Starts the server, makes alice with the password, prepares the program and stores her remembered
    /// Jabber account on the server's STARTTLS port. Fails the test (fatally) when the server does not start.
    void startWithAlice(const std::string& password) {
        ASSERT_TRUE(server_.start()) << server_.failure();
        ASSERT_TRUE(server_.addUser("alice", password)) << server_.failure();
        prepareProgram();
        ASSERT_FALSE(HasFatalFailure());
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
