// Detached signatures of downloaded files, against keys and signatures the openssl command makes here.
#include "support/TestSupport.h"

#include "base/SignatureCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using quorvalen::String;
using quorvalen::verifyFileSignature;
using namespace std::chrono_literals;

namespace {

// Keys, signatures and the command log live in dir_ under bare names, which path() turns into full
// ones. A test makes a key, signs a file with it by the same name, then hands the public text to
// verify.
class SignatureCheckTest : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return dir_.file(name); }
    // ASSERT_EQ needs a function returning void, and its failure leaves only this helper: the
    // calling test goes on, so results must be checked there too.
    void openssl(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "openssl");
        ASSERT_EQ(testsupport::runCommand(arguments, 30s, path("openssl.log")), 0)
            << testsupport::readFile(path("openssl.log"));
    }
    /// A key pair of that algorithm ("rsa", "ec", "ed25519"); the public half as PEM text.
    std::string makeKey(const std::string& name, const std::string& algorithm) {
        // The private key stays on disk under the given name, where sign looks for it. Any
        // algorithm other than rsa or ec makes an Ed25519 key.
        if (algorithm == "rsa") {
            openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", path(name)});
        } else if (algorithm == "ec") {
            openssl(
                {"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", path(name)});
        } else {
            openssl({"genpkey", "-algorithm", "ED25519", "-out", path(name)});
        }
        openssl({"pkey", "-in", path(name), "-pubout", "-out", path(name + ".pub")});
        return testsupport::readFile(path(name + ".pub"));
    }
    /// The signature of the file with the key, as the maker would publish it.
    std::string sign(const std::string& key, const std::string& algorithm, const std::string& file) {
        // The key's name is part of the output name, so signatures of one file by two keys don't
        // overwrite each other.
        const std::string out = path(file + "." + key + ".sig");
        // Ed25519 signs the message itself rather than a separate SHA-256 digest, hence pkeyutl
        // with -rawin in place of dgst.
        if (algorithm == "ed25519") {
            openssl({"pkeyutl", "-sign", "-rawin", "-inkey", path(key), "-in", path(file), "-out", out});
        } else {
            openssl({"dgst", "-sha256", "-sign", path(key), "-out", out, path(file)});
        }
        return testsupport::readFile(out);
    }
    bool verify(const std::string& file, const std::string& signature, const std::string& key) {
        return verifyFileSignature(String::fromUtf8(path(file)), signature, String::fromUtf8(key));
    }

    testsupport::TempDir dir_;
};

TEST_F(SignatureCheckTest, OnlyTheRightKeyOverTheSameBytesPasses) {
    // The two files agree for the first 200000 bytes and differ only by a space before the last
    // newline, so a check that read just the beginning would accept both.
    ASSERT_TRUE(testsupport::writeFile(path("setup"), std::string(200000, 'x') + "#!/bin/sh\n"));
    ASSERT_TRUE(testsupport::writeFile(path("other"), std::string(200000, 'x') + "#!/bin/sh \n"));
    for (const std::string algorithm : {"rsa", "ec", "ed25519"}) {
        SCOPED_TRACE(algorithm);
        const std::string key = makeKey(algorithm, algorithm);
        const std::string stranger = makeKey(algorithm + "-stranger", algorithm);
        const std::string signature = sign(algorithm, algorithm, "setup");
        // An empty signature would make the index used for flipping below invalid.
        ASSERT_FALSE(signature.empty());
        EXPECT_TRUE(verify("setup", signature, key));
        EXPECT_FALSE(verify("other", signature, key));       // one byte changed
        EXPECT_FALSE(verify("setup", signature, stranger));  // signed by someone else
        std::string flipped = signature;
        // One bit in the middle changes and the length stays, so a length check alone can't reject
        // it.
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x01);
        EXPECT_FALSE(verify("setup", flipped, key));
        EXPECT_FALSE(verify("setup", std::string(), key));
        EXPECT_FALSE(verify("missing", signature, key));
    }
}

TEST_F(SignatureCheckTest, KeyReadFromOneLineSettingsButNothingElse) {
    ASSERT_TRUE(testsupport::writeFile(path("setup"), "payload\n"));
    const std::string pem = makeKey("key", "ec");
    const std::string signature = sign("key", "ec", "setup");
    std::string joined;
    std::string escaped;
    // A newline becomes one space in joined, but two characters, a backslash and an n, in escaped.
    for (const char c : pem) {
        joined += c == '\n' ? ' ' : c;
        escaped += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    // Cutting after the first newline and before the END marker leaves just the base64 lines.
    std::string noMarkers = pem.substr(pem.find('\n') + 1);
    noMarkers = noMarkers.substr(0, noMarkers.find("-----END"));
    std::string damaged = pem;
    // The BEGIN line and its newline take 27 characters, so index 40 falls in the first base64
    // line. Swapping A and B keeps the alphabet valid while changing the encoded key.
    damaged[40] = damaged[40] == 'A' ? 'B' : 'A';
    struct Case {
        const char* name;
        std::string key;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"PEM as written", pem, true},
        {"lines joined by spaces", joined, true},
        {"lines joined by \\n", escaped, true},
        {"without its markers", noMarkers, false},
        {"damaged", damaged, false},
        {"empty", std::string(), false},
        {"a certificate's markers", "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verify("setup", signature, c.key), c.passes) << c.name;
    }
}

}  // namespace
