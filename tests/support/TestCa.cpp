/*
 * Makes throwaway TLS certificates for tests by running the openssl command, and starts an openssl
 * server that can present them. The constructor creates the CA pair in the folder, and its result
 * stays in `ok_`; `issue` signs with those files, so it needs a CA that was made, while
 * `selfSigned` does not. Both build argument lists that `openssl` runs, keeping the text of the
 * latest failure in `failure_`, which a later success does not clear.
 */
#include "TestCa.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace testsupport {

namespace {

constexpr std::chrono::seconds kOpensslTimeout(30);

std::vector<std::string> opensslCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// -nodes leaves the key file unencrypted: the commands run with empty input, so nobody could type
// a passphrase.
const std::vector<std::string> kNewEcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes"};

// The first list is taken by value, so appending to it leaves a shared one such as `kNewEcKey`
// unchanged.
std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TestCa::TestCa(const std::string& folder) : folder_(folder) {
    caCert_ = path("test-ca.pem");
    caKey_ = path("test-ca.key");
    ok_ = openssl("the test CA's key and certificate",
                  join({"req", "-x509"}, join(kNewEcKey, {"-keyout", caKey_, "-out", caCert_, "-days", "2",
                                                          "-subj", "/CN=Quorvalen Test CA", "-addext",
                                                          "basicConstraints=critical,CA:TRUE", "-addext",
                                                          "keyUsage=critical,keyCertSign,cRLSign"})));
}

bool TestCa::openssl(const std::string& step, const std::vector<std::string>& args) {
    const CommandResult result = runCommandResult(opensslCommand(args), kOpensslTimeout);
    if (result.status != 0) {
        failure_ = "making " + step + " failed: " + result.failure;
    }
    return result.status == 0;
}

std::string TestCa::altNames(const std::vector<std::string>& names) const {
    std::string text = "subjectAltName=";
    for (size_t i = 0; i < names.size(); ++i) {
        in_addr address{};
        text += (i > 0 ? "," : "");
        text += (inet_pton(AF_INET, names[i].c_str(), &address) == 1 ? "IP:" : "DNS:") + names[i];
    }
    return text;
}

// The names must not be empty, since the first also becomes the subject's common name. Using a
// stem again overwrites its earlier files.
TestCa::Issued TestCa::issue(const std::string& stem, const std::vector<std::string>& names) {
    Issued issued{path(stem + ".pem"), path(stem + ".key")};
    std::string request = path(stem + ".csr");
    std::string extensions = path(stem + ".ext");
    // The extensions go in at signing, through -extfile; the request itself carries only the key
    // and the subject.
    if (const std::string unwritten = writeFileFailure(
            extensions, altNames(names) + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        !unwritten.empty()) {
        failure_ = "the extensions of " + stem + "'s certificate were not written: " + unwritten;
        return {};
    }
    // Signing runs only if the request was made, so `failure_` keeps the first step that failed.
    // The serial is raised before use: the first certificate gets 1001, and a failed signing still
    // uses up its number.
    bool ok =
        openssl(stem + "'s key and certificate request",
                join({"req", "-new"}, join(kNewEcKey, {"-keyout", issued.keyPath, "-out", request, "-subj",
                                                       "/CN=" + names.front()}))) &&
        openssl(stem + "'s certificate signed by the CA",
                {"x509", "-req", "-in", request, "-CA", caCert_, "-CAkey", caKey_, "-set_serial",
                 std::to_string(++serial_), "-days", "2", "-extfile", extensions, "-out", issued.certPath});
    return ok ? issued : Issued{};
}

TestCa::Issued TestCa::selfSigned(const std::string& stem, const std::vector<std::string>& names) {
    Issued issued{path(stem + ".pem"), path(stem + ".key")};
    bool ok = openssl(stem + "'s self-signed key and certificate",
                      join({"req", "-x509"},
                           join(kNewEcKey, {"-keyout", issued.keyPath, "-out", issued.certPath, "-days", "2",
                                            "-subj", "/CN=" + names.front(), "-addext", altNames(names)})));
    return ok ? issued : Issued{};
}

std::string TestCa::fingerprint(const std::string& certPath) {
    std::string output = certPath + ".sha256";
    std::remove(output.c_str());  // the command's output is appended: an earlier answer would stay in front
    if (runCommand(opensslCommand({"x509", "-in", certPath, "-noout", "-fingerprint", "-sha256"}),
                   kOpensslTimeout, output) != 0) {
        return {};
    }
    std::string text = readFile(output);
    size_t equals = text.find('=');
    std::string hex;
    // The scan starts after '=', because the label before it can hold letters that count as hex
    // digits. Without a '=' it starts at the end and finds nothing.
    for (size_t i = equals == std::string::npos ? text.size() : equals + 1; i < text.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
        }
    }
    // SHA-256 has 32 bytes, so 64 digits once the colons are dropped; any other count means the
    // output was not just a fingerprint.
    return hex.size() == 64 ? hex : std::string();
}

int startReversingTlsServer(TestProcess& server, const std::string& logPath,
                            const std::vector<std::string>& extra) {
    const int port = freeTcpPort();
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-rev",    "-quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    // When only the wait fails, the process may still run; it stays with the caller's `server`,
    // which stops it on its next start or when destroyed.
    if (!server.start(argv, logPath) ||
        !waitForTcpPort(server, "127.0.0.1", port, std::chrono::seconds(10))) {
        return 0;
    }
    return port;
}

}  // namespace testsupport
