#include "TestCa.h"

#include "TestSupport.h"

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace testsupport {

namespace {

constexpr std::chrono::seconds kOpensslTimeout(30);

int openssl(const std::vector<std::string>& args, const std::string& output = {}) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, kOpensslTimeout, output);
}

const std::vector<std::string> kNewEcKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                            "-nodes"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TestCa::TestCa(const std::string& folder) : folder_(folder) {
    caCert_ = path("test-ca.pem");
    caKey_ = path("test-ca.key");
    ok_ = openssl(join({"req", "-x509"}, join(kNewEcKey, {"-keyout", caKey_, "-out", caCert_, "-days", "2",
                                                          "-subj", "/CN=Quorvalen Test CA", "-addext",
                                                          "basicConstraints=critical,CA:TRUE", "-addext",
                                                          "keyUsage=critical,keyCertSign,cRLSign"}))) == 0;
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

TestCa::Issued TestCa::issue(const std::string& stem, const std::vector<std::string>& names) {
    Issued issued{path(stem + ".pem"), path(stem + ".key")};
    std::string request = path(stem + ".csr");
    std::string extensions = path(stem + ".ext");
    writeFile(extensions, altNames(names) + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
    bool ok = openssl(join({"req", "-new"}, join(kNewEcKey, {"-keyout", issued.keyPath, "-out", request,
                                                             "-subj", "/CN=" + names.front()}))) == 0 &&
              openssl({"x509", "-req", "-in", request, "-CA", caCert_, "-CAkey", caKey_, "-set_serial",
                       std::to_string(++serial_), "-days", "2", "-extfile", extensions, "-out",
                       issued.certPath}) == 0;
    return ok ? issued : Issued{};
}

TestCa::Issued TestCa::selfSigned(const std::string& stem, const std::vector<std::string>& names) {
    Issued issued{path(stem + ".pem"), path(stem + ".key")};
    bool ok =
        openssl(join({"req", "-x509"},
                     join(kNewEcKey, {"-keyout", issued.keyPath, "-out", issued.certPath, "-days", "2",
                                      "-subj", "/CN=" + names.front(), "-addext", altNames(names)}))) == 0;
    return ok ? issued : Issued{};
}

std::string TestCa::fingerprint(const std::string& certPath) {
    std::string output = certPath + ".sha256";
    std::remove(output.c_str());  // the command's output is appended: an earlier answer would stay in front
    if (openssl({"x509", "-in", certPath, "-noout", "-fingerprint", "-sha256"}, output) != 0) {
        return {};
    }
    std::string text = readFile(output);
    size_t equals = text.find('=');
    std::string hex;
    for (size_t i = equals == std::string::npos ? text.size() : equals + 1; i < text.size(); ++i) {
        if (std::isxdigit(static_cast<unsigned char>(text[i]))) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))));
        }
    }
    return hex.size() == 64 ? hex : std::string();
}

int startReversingTlsServer(TestProcess& server, const std::string& logPath,
                            const std::vector<std::string>& extra) {
    const int port = freeTcpPort();
    std::vector<std::string> argv = {"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port),
                                     "-rev",    "-quiet"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    if (!server.start(argv, logPath) || !waitForTcpPort("127.0.0.1", port, std::chrono::seconds(10))) {
        return 0;
    }
    return port;
}

}  // namespace testsupport
