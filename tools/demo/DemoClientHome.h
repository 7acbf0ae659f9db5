#pragma once

#include <string>
#include <vector>

namespace demo {

/// The client's own home for a demo: a data folder (XDG_DATA_HOME) and a configuration folder
/// (XDG_CONFIG_HOME, where the protected strings' key lives) under the given folder, so the user's data
/// folder, key file and running instance stay untouched; the instance socket is named after the data
/// folder. The settings are written by the program's own settings code, as the login panel leaves them after
/// a sign-in with the password remembered, so the client signs in by itself when it starts.
///
/// Thread: one thread, and no other code of the program in the same process may use the data folder or the
/// settings at the same time (they are the process's); both are put back to empty afterwards.
class DemoClientHome {
public:
    /// The folders are made under folder (which must exist) by `write`.
    explicit DemoClientHome(const std::string& folder);

    /// Stores a Jabber account for the JID with the password (protected, remembered), connecting to
    /// 127.0.0.1 on the port with TLS required, with the JID's server as the one discovery lists and
    /// registration suggests, and points the service's names at 127.0.0.1 and at the demo's component for
    /// the service's domain (`DemoServer::kServiceDomain`), so nothing the client does leaves this machine.
    /// False, with the reason in `failure`, when a folder or file cannot be written.
    bool write(const std::string& jid, const std::string& password, int port);
    const std::string& failure() const { return failure_; }

    /// The client's data folder (ending with "/"), valid after `write`.
    const std::string& dataFolder() const { return dataFolder_; }
    /// The environment entries ("NAME=value") that give the client this home and make it trust the CA.
    std::vector<std::string> environment(const std::string& caFile) const;

private:
    std::string dataHome_;
    std::string configHome_;
    std::string dataFolder_;
    std::string failure_;
};

}  // namespace demo
