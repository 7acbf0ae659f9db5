/*
 * Drives a Python HTTPS fixture process through files in a temporary folder: replies go in as JSON
 * in routes.json, and the handled requests come back as lines of requests.log. Starting issues a
 * certificate, writes an empty route table and only then launches the process, whose port goes
 * into every URL. Routes can be replaced while the fixture runs.
 */
#include "support/HttpsStandIn.h"

#include "support/TestCa.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace testsupport {

namespace {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

bool HttpsStandIn::start(TestCa& ca) {
    failure_.clear();
    const TestCa::Issued certificate = ca.issue("https-stand-in", {"127.0.0.1"});
    if (certificate.certPath.empty()) {
        failure_ = ca.failure();
        return false;
    }
    // Gives the process a script to read from its first moment; routes set before start are lost
    // here.
    setRoutes({});
    if (!process_.start({"python3", HTTP_FIXTURE, "0", certificate.certPath, certificate.keyPath, "--script",
                         folder_.path()},
                        folder_.file("fixture.log"))) {
        return false;
    }
    port_ = waitForListeningPort(process_, std::chrono::seconds(10));
    return port_ != 0;
}

std::string HttpsStandIn::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsStandIn::setRoutes(const std::map<std::string, Reply>& routes) {
    std::ostringstream json;
    json << "{";
    const char* separator = "";
    for (const auto& [key, reply] : routes) {
        json << separator << jsonString(key) << ": {\"status\": " << reply.status;
        // A stream wins over a file, and a file over the body. The default -1 means no stream, so
        // 0 still asks for an empty one.
        if (reply.streamBytes >= 0) {
            json << ", \"stream\": " << reply.streamBytes;
        } else if (!reply.file.empty()) {
            json << ", \"file\": " << jsonString(reply.file);
        } else {
            json << ", \"body\": " << jsonString(reply.body);
        }
        json << ", \"status_by_name\": {";
        const char* inner = "";
        for (const auto& [ending, status] : reply.statusByName) {
            json << inner << jsonString(ending) << ": " << status;
            inner = ", ";
        }
        json << "}}";
        separator = ", ";
    }
    json << "}";
    // Written aside and renamed, so the fixture never reads half a script.
    writeFile(folder_.file("routes.json.new"), json.str());
    std::rename(folder_.file("routes.json.new").c_str(), folder_.file("routes.json").c_str());
}

std::vector<std::string> HttpsStandIn::requests() const {
    std::vector<std::string> lines;
    std::ifstream in(folder_.file("requests.log"));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testsupport
