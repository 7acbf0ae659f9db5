/*
 * Runs the openssl command to make a key pair in a folder and to sign files with it. The private
 * key is used by its path, so the folder must last as long as signing goes on.
 */
#include "support/SigningKey.h"

#include "support/TestSupport.h"

#include <chrono>

namespace testsupport {

SigningKey::SigningKey(const std::string& folder) : privatePath_(folder + "/signing-key.pem") {
    const std::string publicPath = folder + "/signing-key.pub";
    const auto limit = std::chrono::seconds(30);
    if (runCommand({"openssl", "genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out",
                    privatePath_},
                   limit) != 0 ||
        runCommand({"openssl", "pkey", "-in", privatePath_, "-pubout", "-out", publicPath}, limit) != 0) {
        // Leaves the public text empty, which ok() reports as failure.
        return;
    }
    publicPem_ = readFile(publicPath);
}

bool SigningKey::sign(const std::string& file, const std::string& out) const {
    return runCommand({"openssl", "dgst", "-sha256", "-sign", privatePath_, "-out", out, file},
                      std::chrono::seconds(30)) == 0;
}

}  // namespace testsupport
