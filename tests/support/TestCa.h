#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TestProcess;

/// Starts `openssl s_server` on 127.0.0.1 at a free port, answering each line with the line reversed,
/// with the extra arguments (its certificate and key). The port once it listens (10 s at most), else 0
/// (`server.failure()` says why).
int startReversingTlsServer(TestProcess& server, const std::string& logPath,
                            const std::vector<std::string>& extra);

/// A certificate authority made at test time with the openssl command (EC P-256 keys, two days valid),
/// and server certificates signed by it or self-signed. Files live in the given folder. Point the code
/// under test at `caCertPath()` (SSL_CERT_FILE) to make its certificates trusted.
class TestCa {
public:
    struct Issued {
        std::string certPath;
        std::string keyPath;
    };

    /// Makes the CA's key and certificate in folder; check `ok()`.
    explicit TestCa(const std::string& folder);
    bool ok() const { return ok_; }
    /// The last step that failed and why: the openssl command, its exit status and its output ("" while
    /// nothing failed).
    const std::string& failure() const { return failure_; }
    const std::string& caCertPath() const { return caCert_; }

    /// A server certificate signed by the CA whose subject alternative names are the given names (a
    /// dotted quad becomes an IP entry, anything else a DNS entry); empty paths on failure.
    Issued issue(const std::string& stem, const std::vector<std::string>& names);
    /// A self-signed server certificate for the names, not from the CA.
    Issued selfSigned(const std::string& stem, const std::vector<std::string>& names);

    /// SHA-256 fingerprint of a certificate file as 64 lower-case hex digits ("" on failure).
    static std::string fingerprint(const std::string& certPath);

private:
    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    std::string altNames(const std::vector<std::string>& names) const;
    /// Runs openssl with the arguments for the step; false, with the step in `failure`, when it failed.
    bool openssl(const std::string& step, const std::vector<std::string>& args);

    std::string folder_;
    std::string caCert_;
    std::string caKey_;
    int serial_ = 1000;
    bool ok_ = false;
    std::string failure_;
};

}  // namespace testsupport
