/*
 * Carries out one HTTP exchange with libcurl, called through the function table from
 * curlLibrary(). setUrl splits the address into parts and perform joins them again, so setUrl
 * comes first; it also clears the request headers, which therefore have to be filled in after it.
 * During easyPerform, curl pulls the request body from a Body through readBody and pushes the
 * answer into a Sink through writeBody. Both are locals of perform whose addresses curl holds, so
 * they must outlive that call. Failures inside the callbacks are kept as flags and judged
 * afterwards.
 */
#include "HttpRequest.h"

#include "CurlLibrary.h"
#include "FileInputStream.h"
#include "FileSystem.h"
#include "ReplacementFile.h"
#include "TextUtils.h"
#include "UrlEncode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvalen {

namespace {

// Serves both as curl's receive buffer size and as the largest single read from an upload file.
constexpr int kChunk = 8192;

// At most five digits are let through, so atoi cannot overflow. The number is stored before the
// range check: "70000" returns false but leaves 70000 in *port.
bool parsePort(const String& text, int* port) {
    std::string digits = text.bytes();
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    *port = std::atoi(digits.c_str());
    return *port >= 1 && *port <= 65535;
}

/// The request body: text parts, then optionally a file, then more text; read in order, rewound on a
/// redirect that keeps the method.
struct Body {
    std::string head;
    String filePath;
    int64_t fileLength = 0;
    std::string tail;

    // Counts across head, file and tail as one sequence. With a head of 300 bytes, a file of 1000
    // and a tail of 40, position 1310 means byte 10 of the tail.
    int64_t position = 0;
    FileInputStream file;
    bool failed = false;

    int64_t total() const {
        return static_cast<int64_t>(head.size()) + fileLength + static_cast<int64_t>(tail.size());
    }

    // Fills the buffer across the borders between the parts, so one call may return the end of the
    // head and the start of the file. It returns 0 once position reaches total(), which curl takes
    // as the end of the body.
    size_t read(char* out, size_t room) {
        size_t written = 0;
        while (written < room && position < total()) {
            int64_t headSize = static_cast<int64_t>(head.size());
            if (position < headSize) {
                size_t n = std::min(room - written, static_cast<size_t>(headSize - position));
                std::memcpy(out + written, head.data() + position, n);
                written += n;
                position += static_cast<int64_t>(n);
            } else if (position < headSize + fileLength) {
                // Opened on first need, which is also how the file starts again from its beginning
                // after rewind has closed it.
                if (!file.isOpen() && file.open(filePath) != 0) {
                    failed = true;
                    return CURL_READFUNC_ABORT;
                }
                int64_t left = headSize + fileLength - position;
                // Bounded by what is left of the file, by the free room and by kChunk: 20000 bytes
                // left and room for 65536 still read 8192. The last bound also keeps the value
                // within an int.
                int want =
                    static_cast<int>(std::min<int64_t>({left, static_cast<int64_t>(room - written), kChunk}));
                int got = file.read(out + written, 0, want);
                if (got < 1) {
                    // The file ended before its announced size (or could not be read).
                    failed = true;
                    return CURL_READFUNC_ABORT;
                }
                written += static_cast<size_t>(got);
                position += got;
            } else {
                int64_t at = position - headSize - fileLength;
                size_t n = std::min(room - written, tail.size() - static_cast<size_t>(at));
                std::memcpy(out + written, tail.data() + at, n);
                written += n;
                position += static_cast<int64_t>(n);
            }
        }
        return written;
    }

    bool rewind() {
        position = 0;
        file.close();
        return true;
    }
};

/// Where the body goes: memory, or a temporary file beside the target that replaces it only once the
/// whole body has arrived, so a download that breaks off leaves no partial file and an older file intact.
struct Sink {
    String* memory = nullptr;
    String filePath;
    ReplacementFile file;
    // Set by the first successful openFile, so later chunks go on writing to the same temporary
    // file.
    bool opened = false;
    bool failed = false;
    /// The bound on the body, what arrived of it so far, and whether it went past the bound.
    std::int64_t limit = 0;
    std::int64_t received = 0;
    bool tooLarge = false;

    bool openFile() {
        if (!opened && file.open(filePath, 0666) != 0) {
            failed = true;
            return false;
        }
        opened = true;
        return true;
    }
};

size_t readBody(char* out, size_t size, size_t count, void* context) {
    return static_cast<Body*>(context)->read(out, size * count);
}

// Only a return to the very start is offered, which is what curl needs to send the body again.
int seekBody(void* context, curl_off_t offset, int origin) {
    if (offset != 0 || origin != SEEK_SET) {
        return CURL_SEEKFUNC_CANTSEEK;
    }
    return static_cast<Body*>(context)->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<Sink*>(context);
    size_t n = size * count;
    // Cut off as it arrives: a body past its bound is never held whole, in memory or on disk.
    if (static_cast<std::int64_t>(n) > sink->limit - sink->received) {
        sink->tooLarge = true;
        // Accepting fewer bytes than were offered makes curl abort the transfer. With a limit of
        // 65536 and 60000 received, a chunk of 8192 exceeds the remaining 5536 and ends here.
        return 0;
    }
    // Added only after the check above, so received never exceeds the limit and the subtraction
    // never goes negative.
    sink->received += static_cast<std::int64_t>(n);
    if (sink->memory != nullptr) {
        *sink->memory += String(data, static_cast<int>(n));
        return n;
    }
    if (!sink->openFile() || sink->file.write(std::string_view(data, n)) != 0) {
        sink->failed = true;
        return 0;
    }
    return n;
}

// One text part of a multipart body. The blank line ends the part's headers, and the final line
// break belongs to the boundary that follows.
std::string fieldPart(const std::string& boundary, const String& key, const String& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + key.bytes() + "\"\r\n\r\n" +
           value.bytes() + "\r\n";
}

}  // namespace

HttpRequest::HttpRequest() = default;

HttpRequest::~HttpRequest() = default;

int HttpRequest::setUrl(const String& url) {
    // Cleared before parsing, so a refused URL does not leave the previous answer behind. The
    // parts below start from the defaults for plain http.
    requestHeaders.clear();
    responseBody_ = String();
    status = 0;
    scheme_ = "http://";
    host_ = String();
    path_ = "/";
    port_ = 80;

    String rest = url;
    if (rest.startsWith("http://")) {
        rest = rest.substring(7);
    }
    // A scheme is only what comes before "://" in the authority part; "://" later on (a URL in the
    // query) belongs to the path.
    int separator = rest.indexOf("://");
    int firstSlash = rest.indexOf("/");
    if (separator >= 0 && (firstSlash < 0 || separator < firstSlash)) {
        scheme_ = rest.substring(0, separator) + "://";
        rest = rest.substring(separator + 3);
        if (scheme_ == String("https://")) {
            port_ = 443;
        }
    }
    int slash = rest.indexOf("/");
    if (slash >= 0) {
        path_ = rest.substring(slash);
        rest = rest.substring(0, slash);
    }
    int colon = rest.indexOf(":");
    bool portOk = true;
    if (colon >= 0) {
        portOk = parsePort(rest.substring(colon + 1), &port_);
        rest = rest.substring(0, colon);
    }
    host_ = rest;
    if ((scheme_ != String("http://") && scheme_ != String("https://")) || host_.isEmpty() || !portOk) {
        return -1;
    }
    return 0;
}

int HttpRequest::perform(const String& uploadPath, const String& responsePath, const String& method) {
    const CurlLibrary* lib = curlLibrary();
    CURL* curl = lib != nullptr ? lib->easyInit() : nullptr;
    if (curl == nullptr) {
        return -1;
    }
    bool https = scheme_ == String("https://");
    std::string url = scheme_.bytes() + host_.bytes() + ":" + std::to_string(port_) + path_.bytes();
    lib->easySetopt(curl, CURLOPT_URL, url.c_str());
    lib->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easySetopt(curl, CURLOPT_MAXREDIRS, 10L);
    // A request that starts on https may not be redirected to plain http.
    lib->easySetopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    lib->easySetopt(curl, CURLOPT_USERAGENT, "Quorvalen");
    // Keeps curl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    lib->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
    lib->easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl takes whole seconds here, so the time-out is rounded up and is at least 1: 1500 ms
    // becomes 2 s.
    lib->easySetopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::max(1, (timeout + 999) / 1000)));
    lib->easySetopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(kChunk));
    lib->easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    lib->easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (const char* caFile = std::getenv("SSL_CERT_FILE")) {
        lib->easySetopt(curl, CURLOPT_CAINFO, caFile);
    }
    if (const char* caDir = std::getenv("SSL_CERT_DIR")) {
        lib->easySetopt(curl, CURLOPT_CAPATH, caDir);
    }

    // curl keeps a pointer to this list instead of copying it, so it is freed only after the
    // transfer, or on the early return below.
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : requestHeaders) {
        headers = lib->slistAppend(headers, (name.bytes() + ": " + value.bytes()).c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    headers = lib->slistAppend(headers, "Expect:");

    Body body;
    bool hasBody = false;
    if (!uploadPath.isEmpty()) {
        // The length is fixed now because the total is announced before the file is read; a file
        // that shrinks later makes Body::read abort.
        body.fileLength = fileSize(uploadPath);
        if (body.fileLength < 1) {
            lib->slistFreeAll(headers);
            lib->easyCleanup(curl);
            return -1;
        }
        std::string boundary = (String("----QuorvalenBoundary") + randomString(20)).bytes();
        headers =
            lib->slistAppend(headers, ("Content-Type: multipart/form-data; boundary=" + boundary).c_str());
        // Used unless formFields has an "@file" entry, whose value then replaces it.
        String fieldName = "file";
        for (const auto& [key, value] : formFields) {
            if (key == String("@file")) {
                fieldName = value;
            } else {
                body.head += fieldPart(boundary, key, value);
            }
        }
        // The file's part comes last. Its headers end with a blank line, so the file's bytes
        // follow the head directly, and the tail supplies the line break and the closing boundary.
        body.head +=
            "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + fieldName.bytes() +
            "\"; filename=\"" + urlEncode(fileNameOfPath(uploadPath)).bytes() +
            "\"\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n\r\n";
        body.filePath = uploadPath;
        body.tail = "\r\n--" + boundary + "--\r\n";
        hasBody = true;
    } else if (!formFields.empty()) {
        headers = lib->slistAppend(headers, "Content-Type: application/x-www-form-urlencoded");
        for (const auto& [key, value] : formFields) {
            // Appended piece by piece: a literal put before a temporary string makes GCC 12 warn of an
            // overlap that cannot happen (-Wrestrict).
            if (!body.head.empty()) {
                body.head += '&';
            }
            body.head += urlEncode(key).bytes();
            body.head += '=';
            body.head += urlEncode(value).bytes();
        }
        hasBody = true;
    }

    std::string verb = method.bytes();
    if (!hasBody) {
        // Nothing to describe: no form type is made up for an empty POST.
        headers = lib->slistAppend(headers, "Content-Type:");
    }
    // A POST without a body also takes this way and announces a length of 0.
    if (hasBody || verb == "POST") {
        lib->easySetopt(curl, CURLOPT_POST, 1L);
        lib->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.total()));
        lib->easySetopt(curl, CURLOPT_READFUNCTION, readBody);
        lib->easySetopt(curl, CURLOPT_READDATA, &body);
        lib->easySetopt(curl, CURLOPT_SEEKFUNCTION, seekBody);
        lib->easySetopt(curl, CURLOPT_SEEKDATA, &body);
        // The POST option supplies the handling of the body; another verb merely replaces the
        // method name in the request line.
        if (verb != "POST") {
            lib->easySetopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
        }
    } else if (verb != "GET") {
        lib->easySetopt(curl, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    lib->easySetopt(curl, CURLOPT_HTTPHEADER, headers);

    // Reset for this run, while responseBody_ is not: further calls without a new setUrl add to
    // it.
    bodyTooLarge_ = false;
    Sink sink;
    sink.limit = std::max<std::int64_t>(0, maxBodySize);
    // An answer that announces a larger body is refused before any of it is read.
    lib->easySetopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.limit));
    if (responsePath.isEmpty()) {
        sink.memory = &responseBody_;
    } else {
        sink.filePath = responsePath;
    }
    lib->easySetopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    lib->easySetopt(curl, CURLOPT_WRITEDATA, &sink);

    CURLcode result = lib->easyPerform(curl);
    long code = 0;
    // Without any response the code stays 0 and status keeps its earlier value.
    if (lib->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK && code != 0) {
        status = static_cast<int>(code);
    }
    lib->slistFreeAll(headers);
    lib->easyCleanup(curl);

    bodyTooLarge_ = sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    // The flags count as well as curl's result, since they record what went wrong inside the
    // callbacks.
    bool ok = result == CURLE_OK && !body.failed && !sink.failed && !bodyTooLarge_;
    if (bodyTooLarge_) {
        // Chunks that arrived before the bound was passed are already in memory and are dropped
        // here. After other failures the part received stays in responseBody_.
        responseBody_ = String();
    }
    if (ok && sink.memory == nullptr) {
        // An empty body still leaves its (empty) file behind.
        ok = sink.openFile() && sink.file.commit() == 0;
    }
    // Anything not committed is removed with the sink.
    return ok ? 0 : -1;
}

}  // namespace quorvalen
