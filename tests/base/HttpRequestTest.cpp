/*
 * Drives the HTTP client against local Python servers that start once for the whole program: one
 * plain, one with a certificate from the test's own CA and one self-signed. A test calls setUrl,
 * which splits the address and clears the earlier exchange, then adds headers, form fields or
 * limits, and then calls perform, which gives 0 or -1. The answer goes to memory or, when a path
 * is given, to a file. Many expectations rest on the fixture echoing back what it received, or on
 * its log.
 */
#include "support/TestCa.h"
#include "support/TestSupport.h"

#include "base/HttpRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using quorvalen::HttpRequest;
using quorvalen::String;

namespace {

TEST(HttpRequestUrl, SplitsAndRefuses) {
    // A null scheme marks an address whose parts are not examined after the refusal.
    struct Case {
        const char* url;
        int result;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
    };
    // A missing scheme means plain HTTP, a missing port 80 or 443 by scheme, and a missing path
    // "/". Only a scheme at the front counts, so "://" inside a query stays part of the path. A
    // refused address can still have been split: the ftp one gives -1, yet its host and path are
    // readable.
    const std::vector<Case> cases = {
        {"updates.quorvalen.test/check?v=1&os=linux", 0, "http://", "updates.quorvalen.test", 80,
         "/check?v=1&os=linux"},
        {"http://h.test", 0, "http://", "h.test", 80, "/"},
        {"https://h.test:8443/a/b", 0, "https://", "h.test", 8443, "/a/b"},
        {"https://h.test/x", 0, "https://", "h.test", 443, "/x"},
        {"http://h.test:8080", 0, "http://", "h.test", 8080, "/"},
        {"http://h.test/login?next=https://other.test/", 0, "http://", "h.test", 80,
         "/login?next=https://other.test/"},
        {"h.test/redirect?to=http://x.test/y", 0, "http://", "h.test", 80, "/redirect?to=http://x.test/y"},
        {"ftp://h.test/file", -1, "ftp://", "h.test", 80, "/file"},
        {"https:///path", -1, "https://", "", 443, "/path"},
        {"http://h.test:0/", -1, nullptr, nullptr, 0, nullptr},
        {"http://h.test:https/", -1, nullptr, nullptr, 0, nullptr},
        {"http://h.test:70000/", -1, nullptr, nullptr, 0, nullptr},
        {"", -1, nullptr, nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        HttpRequest request;
        // Leftovers of an earlier use: setUrl must clear the status and the request headers but
        // keep the form fields, even when it refuses the address.
        request.status = 99;
        request.requestHeaders["X-Old"] = "1";
        request.formFields["kept"] = "1";
        EXPECT_EQ(request.setUrl(c.url), c.result) << c.url;
        EXPECT_EQ(request.status, 0);
        EXPECT_TRUE(request.requestHeaders.empty());
        EXPECT_EQ(request.formFields.size(), 1u);
        if (c.scheme != nullptr) {
            EXPECT_EQ(request.scheme(), String(c.scheme)) << c.url;
            EXPECT_EQ(request.host(), String(c.host)) << c.url;
            EXPECT_EQ(request.port(), c.port) << c.url;
            EXPECT_EQ(request.path(), String(c.path)) << c.url;
        }
    }
}

/// One CA and three fixture servers for the program: plain HTTP, HTTPS with a CA-signed certificate for
/// 127.0.0.1, and HTTPS with a self-signed one.
class HttpPeers : public ::testing::Environment {
public:
    // The order matters: the CA must exist before it can issue certificates, and the HTTPS servers
    // need the certificate and key paths as arguments.
    void SetUp() override {
        dir = std::make_unique<testsupport::TempDir>();
        ca = std::make_unique<testsupport::TestCa>(dir->path());
        ASSERT_TRUE(ca->ok());
        auto good = ca->issue("good", {"127.0.0.1", "localhost"});
        auto self = ca->selfSigned("self", {"127.0.0.1"});
        // OpenSSL reads its default trusted certificates from the places these two variables name.
        // Pointing both at the test's files makes the test CA trusted in place of the system's own
        // list.
        setenv("SSL_CERT_FILE", ca->caCertPath().c_str(), 1);
        setenv("SSL_CERT_DIR", dir->path().c_str(), 1);
        httpPort = start(http, "http", {});
        httpsPort = start(https, "https", {good.certPath, good.keyPath});
        selfPort = start(selfSigned, "self", {self.certPath, self.keyPath});
    }
    void TearDown() override {
        http.stop();
        https.stop();
        selfSigned.stop();
    }
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real one is
    // learned by waiting until the server listens. The checks are EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::string start(testsupport::TestProcess& server, const std::string& name,
                      std::vector<std::string> extra) {
        std::vector<std::string> argv = {"python3", HTTP_FIXTURE, "0"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        EXPECT_TRUE(server.start(argv, dir->file(name + ".log"))) << server.failure();
        const int port = testsupport::waitForListeningPort(server, std::chrono::seconds(10));
        EXPECT_NE(port, 0) << server.log();
        return std::to_string(port);
    }
    std::string httpUrl(const std::string& path) const { return "http://127.0.0.1:" + httpPort + path; }

    // Declared first and therefore destroyed last: the CA was given this folder and the servers
    // log into it.
    std::unique_ptr<testsupport::TempDir> dir;
    std::unique_ptr<testsupport::TestCa> ca;
    testsupport::TestProcess http;
    testsupport::TestProcess https;
    testsupport::TestProcess selfSigned;
    std::string httpPort;
    std::string httpsPort;
    std::string selfPort;
};

// GoogleTest owns the environment and deletes it, so this pointer must not be deleted.
// Registration happens before main, but SetUp runs only when the tests start; until then the ports
// are empty.
HttpPeers* peers = static_cast<HttpPeers*>(::testing::AddGlobalTestEnvironment(new HttpPeers));

std::string body(const HttpRequest& request) {
    return request.responseBody().bytes();
}

/// Peak resident memory of this process, in KiB.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel keeps this figure as a high-water mark that does not sink when memory is
        // freed, so the difference of two readings tells how far the peak was pushed up in
        // between.
        if (line.rfind("VmHWM:", 0) == 0) {
            // Skips the six characters of the label; atol then passes over the blanks and stops
            // before the unit.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

}  // namespace

TEST(HttpRequest, GetWithHeaderAndErrorStatus) {
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/echo?a=b&c=http://x.test/").c_str()), 0);
    request.requestHeaders["X-Test"] = "yes";
    ASSERT_EQ(request.perform("", "", "GET"), 0);
    EXPECT_EQ(request.status, 200);
    EXPECT_EQ(body(request), "GET /echo?a=b&c=http://x.test/\nX-Test: yes\n");

    // An error status is an answer like any other; the body is appended to what is there.
    ASSERT_EQ(request.setUrl(peers->httpUrl("/status/404").c_str()), 0);
    // The new address emptied the body, so only this answer is in it.
    ASSERT_EQ(request.perform("", "", "GET"), 0);
    EXPECT_EQ(request.status, 404);
    EXPECT_EQ(body(request), "status 404");
    // Without a new setUrl the earlier body stays, and the second answer is added behind it.
    ASSERT_EQ(request.perform("", "", "GET"), 0);
    EXPECT_EQ(body(request), "status 404status 404");
}

TEST(HttpRequest, PostFormIsUrlEncodedInKeyOrder) {
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/echo/form").c_str()), 0);
    request.formFields["user"] = "ann lee";
    request.formFields["code"] = u"a&b=c/\u00fc";
    ASSERT_EQ(request.perform("", "", "POST"), 0);
    // Fields go out sorted by key, so "code" precedes "user" although it was set later. A space
    // becomes "+", other reserved bytes become lower-case percent codes, and the last character is
    // sent as its two UTF-8 bytes.
    const std::string form = "code=a%26b%3dc%2f%c3%bc&user=ann+lee";
    EXPECT_EQ(body(request),
              "POST /echo/form\nContent-Type: application/x-www-form-urlencoded\nContent-Length: " +
                  std::to_string(form.size()) + "\n\n" + form);
}

TEST(HttpRequest, PostWithoutBodySendsLengthZero) {
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/echo/empty").c_str()), 0);
    ASSERT_EQ(request.perform("", "", "POST"), 0);
    // With no fields there is no content type, but the zero length is still stated.
    EXPECT_EQ(body(request), "POST /echo/empty\nContent-Type: \nContent-Length: 0\n\n");
}

TEST(HttpRequest, MultipartUploadByteForByte) {
    testsupport::TempDir dir;
    // The length of 20 keeps the zero byte: ten bytes up to the line break, three binary ones and
    // seven of text.
    std::string content("line one\r\n\x00\x01\xFF binary", 20);
    std::string file = dir.file("crash report.gz");
    ASSERT_TRUE(testsupport::writeFile(file, content));
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/echo/upload").c_str()), 0);
    request.formFields["version"] = "1.0.0";
    // A key starting with "@" is not sent as a field: its value becomes the name of the part that
    // carries the file.
    request.formFields["@file"] = "report";
    request.formFields["id"] = "abc";
    ASSERT_EQ(request.perform(String::fromUtf8(file), "", "POST"), 0);

    std::string answer = body(request);
    const std::string marker = "boundary=";
    size_t at = answer.find(marker);
    ASSERT_NE(at, std::string::npos) << answer;
    // The boundary differs between requests, so it is cut from the echoed header, from behind the
    // marker to the end of that line.
    std::string boundary = answer.substr(at + marker.size(), answer.find('\n', at) - at - marker.size());
    // 21 fixed characters, checked next, and 20 more that are not compared.
    ASSERT_EQ(boundary.size(), 41u);
    EXPECT_EQ(boundary.substr(0, 21), "----QuorvalenBoundary");
    // The plain fields come first in key order and the file part last. Each part opens with "--"
    // and the boundary, the end mark adds another "--", and the space in the file name is sent as
    // "+".
    std::string expected =
        "--" + boundary + "\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\nabc\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.0.0\r\n" + "--" + boundary +
        "\r\nContent-Disposition: form-data; name=\"report\"; filename=\"crash+report.gz\"\r\n"
        "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n" +
        content + "\r\n--" + boundary + "--\r\n";
    // The echo separates its header lines from the body by an empty line, so the body begins two
    // characters after it is found.
    EXPECT_EQ(answer.substr(answer.find("\n\n") + 2), expected);
    EXPECT_NE(answer.find("Content-Length: " + std::to_string(expected.size()) + "\n"), std::string::npos);
}

TEST(HttpRequest, UploadOfMissingOrEmptyFileFailsBeforeSending) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::writeFile(dir.file("empty"), ""));
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/echo/upload").c_str()), 0);
    EXPECT_EQ(request.perform(String::fromUtf8(dir.file("empty")), "", "POST"), -1);
    EXPECT_EQ(request.perform(String::fromUtf8(dir.file("missing")), "", "POST"), -1);
    // The status is still 0, as setUrl left it: no answer was received.
    EXPECT_EQ(request.status, 0);
}

TEST(HttpRequest, LargeDownloadGoesToTheFileWithBoundedMemory) {
    testsupport::TempDir dir;
    const long size = 50L * 1024 * 1024;
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/bytes/" + std::to_string(size)).c_str()), 0);
    // The bound equals the size, which is still allowed.
    request.maxBodySize = size;
    long before = peakResidentKb();
    ASSERT_EQ(request.perform("", String::fromUtf8(dir.file("download.bin")), "GET"), 0);
    long growth = peakResidentKb() - before;
    EXPECT_EQ(request.status, 200);
    EXPECT_TRUE(request.responseBody().isEmpty());
    // The limit is 16 MiB against a body of 50 MiB, so the download cannot have been collected in
    // memory first.
    EXPECT_LT(growth, 16 * 1024) << "peak memory grew by " << growth << " KiB";

    std::ifstream in(dir.file("download.bin"), std::ios::binary);
    std::vector<char> buffer(1 << 16);
    long total = 0;
    bool pattern = true;
    // The last block is usually short and makes read fail, yet its bytes count; the check of
    // gcount keeps them in the loop.
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            // The byte at offset n must be n modulo 256, counted over the whole file and not per
            // block. The cast keeps values from 128 up from turning negative where char is signed.
            pattern =
                pattern && static_cast<unsigned char>(buffer[static_cast<size_t>(i)]) == (total + i) % 256;
        }
        total += in.gcount();
    }
    EXPECT_EQ(total, size);
    EXPECT_TRUE(pattern);
}

// A download that breaks off leaves neither a partial file nor a temporary one, and an older file of the
// same name as it was; a complete one replaces it.
TEST(HttpRequest, BrokenDownloadLeavesNoPartialFile) {
    testsupport::TempDir dir;
    const std::string kept = dir.file("kept.bin");
    const std::string fresh = dir.file("fresh.bin");
    {
        std::ofstream out(kept, std::ios::binary);
        out << "old contents";
    }
    // One target already exists and the other does not, so both outcomes of a broken transfer are
    // covered.
    for (const std::string& target : {kept, fresh}) {
        HttpRequest request;
        ASSERT_EQ(request.setUrl(peers->httpUrl("/cut/100000").c_str()), 0);
        request.maxBodySize = 1024 * 1024;  // the break, not the bound, ends it
        EXPECT_EQ(request.perform("", String::fromUtf8(target), "GET"), -1) << target;
        EXPECT_FALSE(request.bodyTooLarge());
    }
    std::ifstream in(kept, std::ios::binary);
    std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(contents == "old contents") << contents.size() << " bytes";
    EXPECT_FALSE(std::filesystem::exists(fresh));
    // Lists the folder in sorted order, since a directory is read in no fixed order; a forgotten
    // temporary file would show up as an extra name.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"});

    HttpRequest whole;
    ASSERT_EQ(whole.setUrl(peers->httpUrl("/bytes/1000").c_str()), 0);
    // A whole download to the same path may now replace the old contents.
    ASSERT_EQ(whole.perform("", String::fromUtf8(kept), "GET"), 0);
    EXPECT_EQ(std::filesystem::file_size(kept), 1000u);
    EXPECT_EQ(names(), std::vector<std::string>{"kept.bin"});
}

// A body past its bound fails the request and leaves nothing of it, in memory or on disk, whether its length
// was announced (refused before it is read) or not (cut off as it arrives); one of exactly the bound is
// whole.
TEST(HttpRequest, BodiesPastTheirBoundAreRefusedAsTheyArrive) {
    testsupport::TempDir dir;
    const struct {
        const char* path;
        bool fits;
    } cases[] = {
        {"/bytes/1000", true},
        {"/bytes/1001", false},
        {"/stream/1000", true},
        {"/stream/1001", false},
    };
    for (const auto& c : cases) {
        for (const bool toFile : {false, true}) {
            SCOPED_TRACE(std::string(c.path) + (toFile ? " to a file" : " to memory"));
            const std::string file = dir.file("body.bin");
            HttpRequest request;
            ASSERT_EQ(request.setUrl(peers->httpUrl(c.path).c_str()), 0);
            request.maxBodySize = 1000;
            // An empty path keeps the body in memory, so the same four cases run through both ways
            // of storing it.
            EXPECT_EQ(request.perform("", toFile ? String::fromUtf8(file) : String(), "GET"),
                      c.fits ? 0 : -1);
            EXPECT_EQ(request.bodyTooLarge(), !c.fits);
            // A file that was never created counts as 0 bytes, like an empty body.
            const std::size_t kept =
                toFile ? (std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0)
                       : body(request).size();
            EXPECT_EQ(kept, c.fits ? 1000u : 0u);
            // Clears the expected file away, so that anything still in the folder is a leftover;
            // the next round also starts without it.
            std::filesystem::remove(file);
            EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a temporary file was left";
        }
    }

    // 1 GiB with no length announced, against the default bound: cut off within the first few megabytes that
    // the sockets hold, and the memory never grows by more than that.
    static int run = 0;  // each run's report is its own when the test is repeated
    // The changing query makes this request's log line unique, as the server and its log last for
    // the whole program.
    const std::string huge = "/stream/" + std::to_string(1L << 30) + "?run=" + std::to_string(++run);
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl(huge).c_str()), 0);
    const long before = peakResidentKb();
    EXPECT_EQ(request.perform("", "", "GET"), -1);
    const long growth = peakResidentKb() - before;
    EXPECT_TRUE(request.bodyTooLarge());
    EXPECT_TRUE(request.responseBody().isEmpty());
    EXPECT_LT(growth, 16 * 1024) << "peak memory grew by " << growth << " KiB";
    // The blank at the end closes the run number, so that run 1 does not match the line of run 10.
    const std::string report = "streamed " + huge + " ";
    // The server's line may arrive after perform has returned, so the test waits for it before
    // reading the log.
    ASSERT_TRUE(testsupport::waitForOutput(peers->http, report, std::chrono::seconds(60)))
        << peers->http.log();
    const std::string log = peers->http.log();
    // The byte count follows directly behind the searched text, and atoll stops at the first
    // character that is no digit.
    const long long sent = std::atoll(log.c_str() + log.find(report) + report.size());
    // 64 MiB leaves ample room for data buffered in the sockets, yet is a sixteenth of the full
    // stream.
    EXPECT_LT(sent, 64LL * 1024 * 1024) << "the server sent " << sent << " bytes before the client left";
}

TEST(HttpRequest, UnwritableResponseFileFails) {
    HttpRequest request;
    ASSERT_EQ(request.setUrl(peers->httpUrl("/bytes/10").c_str()), 0);
    // The folder does not exist, so the response file cannot be created and the request fails
    // despite a reachable server.
    EXPECT_EQ(request.perform("", "/nonexistent-folder/out.bin", "GET"), -1);
}

TEST(HttpRequest, HttpsIsVerified) {
    HttpRequest request;
    ASSERT_EQ(request.setUrl(("https://127.0.0.1:" + peers->httpsPort + "/echo").c_str()), 0);
    // Succeeds because the environment made the test CA trusted and the certificate names this
    // host.
    ASSERT_EQ(request.perform("", "", "GET"), 0);
    EXPECT_EQ(request.status, 200);

    HttpRequest untrusted;
    ASSERT_EQ(untrusted.setUrl(("https://127.0.0.1:" + peers->selfPort + "/echo").c_str()), 0);
    // The name in this certificate fits; it is refused because no trusted CA signed it.
    EXPECT_EQ(untrusted.perform("", "", "GET"), -1);
    EXPECT_TRUE(untrusted.responseBody().isEmpty());

    // Same certificate, wrong name: it names 127.0.0.1 and localhost only.
    HttpRequest wrongName;
    // On Linux this address is loopback as well, so the attempt does not leave the machine.
    std::string viaOtherName = "https://127.0.0.2:" + peers->httpsPort + "/echo";
    ASSERT_EQ(wrongName.setUrl(viaOtherName.c_str()), 0);
    EXPECT_EQ(wrongName.perform("", "", "GET"), -1);
}

TEST(HttpRequest, RedirectsAreFollowedButNeverDownToHttp) {
    HttpRequest request;
    std::string target = peers->httpUrl("/echo/landed");
    ASSERT_EQ(request.setUrl(peers->httpUrl("/redirect?to=" + target).c_str()), 0);
    ASSERT_EQ(request.perform("", "", "GET"), 0);
    EXPECT_EQ(request.status, 200);
    // The empty header value is the fixture's way of echoing one that was not sent.
    EXPECT_EQ(body(request), "GET /echo/landed\nX-Test: \n");

    HttpRequest down;
    // The same target as before, but reached from HTTPS: following it would drop the encryption,
    // so the request must fail.
    ASSERT_EQ(down.setUrl(("https://127.0.0.1:" + peers->httpsPort + "/redirect?to=" + target).c_str()), 0);
    EXPECT_EQ(down.perform("", "", "GET"), -1);
    // The text would be there if the target's answer had been accepted.
    EXPECT_EQ(body(down).find("landed"), std::string::npos);
}

TEST(HttpRequest, StalledTransferAndRefusedConnectionFail) {
    HttpRequest stalled;
    stalled.timeout = 1000;
    ASSERT_EQ(stalled.setUrl(peers->httpUrl("/stall").c_str()), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stalled.perform("", "", "GET"), -1);
    // The limit of 1000 must end the wait; five seconds leave room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    HttpRequest refused;
    // The test starts no server on this port, so the connection itself has to fail.
    ASSERT_EQ(
        refused.setUrl(("http://127.0.0.1:" + std::to_string(testsupport::freeTcpPort()) + "/").c_str()), 0);
    EXPECT_EQ(refused.perform("", "", "GET"), -1);
}
