#pragma once

#include "String.h"

#include <cstdint>
#include <map>

namespace quorvalen {

/// One synchronous HTTP or HTTPS request: GET or POST with an optional URL-encoded form or a
/// multipart/form-data file upload; the status and the body go to memory or to a file.
///
/// HTTPS always verifies the server (chain against the system's trusted store, SSL_CERT_FILE and
/// SSL_CERT_DIR honoured; host name). Redirects are followed, never from https to http. Time-outs are per
/// phase: connecting, and a transfer that stalls (less than one byte a second for the time-out); a long
/// but moving transfer is not cut.
///
/// Every answer's body is bounded (`maxBodySize`): one that announces more is refused before its body is
/// read, and one that grows past the bound is cut off as it arrives, so neither memory nor a file ever holds
/// more than the bound.
///
/// Usage: `setUrl`, fill `formFields` (and `requestHeaders` if wished), set `maxBodySize` to what the answer
/// may hold, `perform`, read `status` and `responseBody`. Errors are results: `setUrl` and `perform` give 0
/// or -1; HTTP error statuses are not failures. One thread per object; objects on different threads are
/// independent.
class HttpRequest {
public:
    HttpRequest();
    ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    /// Splits the URL into scheme ("http://" or "https://"), host, port and path (with query, "/" at
    /// least). -1 for another scheme, an empty host or a port that is not 1..65535. Clears the request
    /// headers, the response body and the status; keeps the form fields.
    int setUrl(const String& url);
    /// Sends the request with the method ("GET", "POST") and reads the answer. An upload path sends that
    /// file (at least one byte) as a multipart upload with the form fields; otherwise form fields go as a
    /// URL-encoded form. An empty response path appends the body to `responseBody`; otherwise the body is
    /// written chunk by chunk to a temporary file beside that path, which replaces the file only when the
    /// whole body arrived (a failed download leaves no partial file and an older file as it was). A body
    /// larger than `maxBodySize` fails the request and keeps nothing of it (`bodyTooLarge` then tells). 0
    /// when every step succeeded, -1 otherwise.
    int perform(const String& uploadPath, const String& responsePath, const String& method);
    String responseBody() const { return responseBody_; }
    /// True when the last `perform` failed because the answer's body was larger than `maxBodySize`.
    bool bodyTooLarge() const { return bodyTooLarge_; }

    const String& scheme() const { return scheme_; }
    const String& host() const { return host_; }
    const String& path() const { return path_; }
    int port() const { return port_; }

    /// Extra request headers, one "name: value" line each, in key order.
    std::map<String, String> requestHeaders;
    /// Form data, in key order. The key "@file" names the upload's form field instead of making a part.
    std::map<String, String> formFields;
    /// Status of the last response; 0 after `setUrl`.
    int status = 0;
    /// Milliseconds allowed to connect, and for a transfer to stand still.
    int timeout = 10000;
    /// The most bytes an answer's body may have; the default suits a short answer of a few lines.
    static constexpr std::int64_t kDefaultMaxBodySize = 64 * 1024;
    std::int64_t maxBodySize = kDefaultMaxBodySize;

private:
    String scheme_;
    String host_;
    String path_;
    int port_ = 0;
    String responseBody_;
    bool bodyTooLarge_ = false;
};

}  // namespace quorvalen
