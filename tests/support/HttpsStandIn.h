#pragma once

#include "support/TestSupport.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class TestCa;

/// The maker's web site as tests stand it up: tests/base/fixtures/http_fixture.py over HTTPS on
/// 127.0.0.1 (a port the system chooses) with a certificate for 127.0.0.1 from the run's CA, answering
/// scripted replies and recording what it received. Stopped by its process id when it goes.
class HttpsStandIn {
public:
    /// One scripted reply: the status and the body (text, or the bytes of a file); for uploads, statuses by
    /// the ending of the uploaded file's name.
    struct Reply {
        Reply(int code = 200, std::string text = std::string()) : status(code), body(std::move(text)) {}
        /// The status with the bytes of the file as the body.
        static Reply fromFile(int code, std::string path) {
            Reply reply(code);
            reply.file = std::move(path);
            return reply;
        }
        /// The status with that many bytes of a fixed pattern as the body, sent without announcing its length
        /// (the end of the connection ends it); the stand-in then prints "streamed /path?query SENT", SENT
        /// being what went out before the client left.
        static Reply streamed(int code, long long bytes) {
            Reply reply(code);
            reply.streamBytes = bytes;
            return reply;
        }
        /// A copy that answers uploads whose file name ends so with that status.
        Reply withStatusFor(const std::string& ending, int code) const {
            Reply reply = *this;
            reply.statusByName[ending] = code;
            return reply;
        }

        int status;
        std::string body;
        std::string file;
        long long streamBytes = -1;
        std::map<std::string, int> statusByName;
    };

    /// Issues the certificate from the CA, starts the fixture and waits for its port. False (see `failure`)
    /// when any step failed.
    bool start(TestCa& ca);
    void stop() { process_.stop(); }

    /// "https://127.0.0.1:<port>" followed by the path.
    std::string url(const std::string& path = std::string()) const;
    /// Replaces every route; keys are "METHOD /path" (no query). Paths without a route answer 404.
    void setRoutes(const std::map<std::string, Reply>& routes);
    /// The requests answered from the script so far, one line each: "METHOD /path?query STATUS", with
    /// " upload=NAME field=FIELD" after an upload.
    std::vector<std::string> requests() const;
    /// Where the uploaded files are kept, by their names (with "/" at the end).
    std::string uploadsFolder() const { return folder_.file("uploads") + "/"; }
    std::string log() const { return process_.log(); }
    /// Why the start failed: the certificate, or the fixture's start, whether it still runs or how it ended,
    /// and its output.
    std::string failure() const { return failure_.empty() ? process_.failure() : failure_; }
    /// Waits until the stand-in has printed the text.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
        return testsupport::waitForOutput(process_, text, timeout);
    }

private:
    TempDir folder_;
    TestProcess process_;
    int port_ = 0;
    std::string failure_;
};

}  // namespace testsupport
