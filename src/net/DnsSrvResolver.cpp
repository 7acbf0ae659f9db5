// The DNS SRV look-up of the network context: one question over UDP, the answer checked against it.

#include "InetAddress.h"
#include "SocketWait.h"
#include "UDPSocket.h"
#include "ZConnection.h"
#include "ZLogger.h"

#include "base/Random.h"
#include "base/ZMutexLock.h"
#include "base/ZTime.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Queries sent before giving up. Each waits up to 3 s, so a silent server costs about 9 s.
constexpr int kAttempts = 3;
constexpr int kTypeSrv = 33;
constexpr int kClassIn = 1;
// Counts the dotted text without a trailing dot; the wire form is two bytes longer, for the first
// length byte and the closing zero.
constexpr int kMaxName = 253;
constexpr int kMaxLabel = 63;
// Ends pointer loops: a pointer that leads to itself would otherwise be followed for ever.
constexpr int kMaxPointerHops = 16;

// One usable answer, its numbers in host order and its target as dotted text without a trailing
// dot.
struct SrvRecord {
    int priority;
    int weight;
    int port;
    std::string target;
};

// Big-endian, as DNS sends its numbers: the bytes 00 21 give 33. The caller must have checked that
// two bytes are there.
int read16(const uint8_t* p) {
    return (p[0] << 8) | p[1];
}

/// Checks a dotted name (one trailing dot allowed) and appends its wire form.
bool encodeName(const char* name, std::string* wire) {
    // "a.bc" becomes 1 a 2 b c 0. On failure `wire` may already hold some labels, so callers drop
    // it.
    std::string text = name;
    if (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    if (text.empty() || text.size() > kMaxName) {
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        size_t end = dot == std::string::npos ? text.size() : dot;
        size_t length = end - start;
        // An empty label (a leading dot, or "a..b") would write a zero byte and end the name
        // early. The upper limit keeps the top two bits of the length byte clear, since both set
        // would mark a compression pointer.
        if (length < 1 || length > kMaxLabel) {
            return false;
        }
        wire->push_back(static_cast<char>(length));
        wire->append(text, start, length);
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
    wire->push_back('\0');
    return true;
}

/// Reads a name that may use compression pointers. Bytes of the name's own place must lie below limit;
/// pointers may lead anywhere before the end of the message, at most kMaxPointerHops times. *next is the
/// position right after the name in its own place. "." gives an empty text.
bool readName(const uint8_t* message, int length, int pos, int limit, std::string* out, int* next) {
    out->clear();
    bool jumped = false;
    int hops = 0;
    for (;;) {
        // After a jump the bytes belong to another part of the message, so only the message's end
        // still bounds them.
        int bound = jumped ? length : limit;
        if (pos >= bound) {
            return false;
        }
        int c = message[pos];
        if (c == 0) {
            if (!jumped) {
                *next = pos + 1;
            }
            return true;
        }
        // Both top bits set mark a pointer, whose other 14 bits are an offset from the start of
        // the message: C0 0C leads to 12, the first byte after the header.
        if ((c & 0xC0) == 0xC0) {
            if (pos + 1 >= bound) {
                return false;
            }
            int target = ((c & 0x3F) << 8) | message[pos + 1];
            // In its own place the name ends with its first pointer, wherever the reading goes on
            // from there.
            if (!jumped) {
                *next = pos + 2;
            }
            jumped = true;
            if (++hops > kMaxPointerHops || target >= length) {
                return false;
            }
            pos = target;
            continue;
        }
        // The two remaining prefixes (01 and 10) are refused, so `c` is a plain length of 1 to 63
        // here. A label may end right at the bound, but the next round then fails for want of a
        // closing zero.
        if ((c & 0xC0) != 0 || pos + 1 + c > bound) {
            return false;
        }
        if (!out->empty()) {
            out->push_back('.');
        }
        out->append(reinterpret_cast<const char*>(message + pos + 1), static_cast<size_t>(c));
        // Checked after each label, so pointers that reuse the same labels cannot grow the text
        // much beyond the limit.
        if (out->size() > kMaxName) {
            return false;
        }
        pos += 1 + c;
    }
}

/// Letters, digits, hyphens and dots only: the target becomes a host to connect to and a name in logs and
/// on screen, where other bytes have no business.
bool hasHostNameCharacters(const std::string& name) {
    // The ranges are spelled out so that the locale has no say. An empty name passes; `examine`
    // sorts that case out beforehand.
    for (char c : name) {
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        bool digit = c >= '0' && c <= '9';
        if (!letter && !digit && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// DNS names compare without regard to ASCII case, and a server may echo the question in another
// case than it was sent. Other bytes must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

/// RFC 2782: the lowest priority wins; among equals a record is drawn with a chance in proportion to its
/// weight (zero weights first in the running sum, so they are drawn only rarely).
const SrvRecord* choose(const std::vector<SrvRecord>& records) {
    // One above the largest 16-bit priority, so the first record already lowers it.
    int lowest = 65536;
    for (const SrvRecord& record : records) {
        lowest = std::min(lowest, record.priority);
    }
    std::vector<const SrvRecord*> group;
    uint32_t sum = 0;
    // The first pass collects the zero weights, the second the others. The sum fits 32 bits even
    // for 65535 records of weight 65535.
    for (int zeroFirst = 0; zeroFirst < 2; ++zeroFirst) {
        for (const SrvRecord& record : records) {
            if (record.priority == lowest && (record.weight == 0) == (zeroFirst == 0)) {
                group.push_back(&record);
                sum += static_cast<uint32_t>(record.weight);
            }
        }
    }
    // The first record whose running sum reaches the pick wins. With weights 0, 10 and 30 a pick
    // of 0 takes the first, 1 to 10 the second and 11 to 40 the third.
    uint32_t pick = quorvalen::randomBelow(sum + 1);
    uint32_t running = 0;
    for (const SrvRecord* record : group) {
        running += static_cast<uint32_t>(record->weight);
        if (running >= pick) {
            return record;
        }
    }
    // The running sum ends at `sum`, so a pick up to that value has returned above. The group is
    // not empty as long as the caller passes at least one record.
    return group.back();
}

// Shows the label lengths in the log: the wire form of "_sip._udp" reads "(4)_sip(4)_udp". It
// relies on the well-formed names that `encodeName` makes and does not check that a label fits.
std::string readableName(const std::string& wire) {
    std::string text;
    for (size_t i = 0; i < wire.size() && wire[i] != '\0';) {
        int length = static_cast<uint8_t>(wire[i]);
        // Appended piece by piece: "(" put before a temporary string makes GCC 12 warn of an overlap that
        // cannot happen (-Wrestrict).
        text += '(';
        text += std::to_string(length);
        text += ')';
        text.append(wire, i + 1, static_cast<size_t>(length));
        i += 1 + static_cast<size_t>(length);
    }
    return text;
}

// What the look-up does after a datagram: wait for another one within the same attempt, give the
// attempt up and send the query again, or return the result.
enum class Verdict { kReadNext, kEndAttempt, kDone };

// `result` counts only with kDone: 0 for a chosen record, a positive DNS response code, -1 for no
// usable record, -3 for a malformed question and -4 for a malformed answer. `chosen` is filled
// only with 0 and must not be read otherwise.
struct Outcome {
    Verdict verdict = Verdict::kReadNext;
    int result = -1;
    SrvRecord chosen;
};

// Checks run from the cheapest proof of identity to the content: size, id, response flags, echoed
// question, response code, then the records. Until the question has matched, a foreign datagram is
// mostly just passed over, so the real answer can still arrive.
Outcome examine(ZConnection* connection, const uint8_t* m, int length, int id, const std::string& question) {
    Outcome outcome;
    // The fixed DNS header takes 12 bytes, and the reads up to offset 10 below rely on them.
    if (length < 12) {
        ZLog(connection, "ZConnection::ResolvSRV() short datagram ignored, %d bytes\n", length);
        return outcome;
    }
    int answerId = read16(m);
    if (answerId != id) {
        ZLog(connection, "ZConnection::ResolvSRV() TransactionID mismatch: %d != %d\n", answerId, id);
        return outcome;
    }
    int flags = read16(m + 2);
    // The mask keeps the response bit and the four opcode bits: only a response to a standard
    // query passes.
    if ((flags & 0xF800) != 0x8000) {
        ZLog(connection, "ZConnection::ResolvSRV() Wrong response format, flag = %04x\n", flags);
        outcome.verdict = Verdict::kEndAttempt;
        return outcome;
    }
    int questions = read16(m + 4);
    int answers = read16(m + 6);
    ZLog(connection, "ZConnection::ResolvSRV() question_count = %d\n", questions);
    ZLog(connection, "ZConnection::ResolvSRV() answer_count = %d\n", answers);
    ZLog(connection, "ZConnection::ResolvSRV() athority_count = %d\n", read16(m + 8));
    ZLog(connection, "ZConnection::ResolvSRV() additional_count = %d\n", read16(m + 10));

    int pos = 12;
    bool echoed = false;
    for (int q = 0; q < questions; ++q) {
        std::string name;
        // `readName` moves `pos` behind the name; the type and the class need four more bytes
        // there.
        if (!readName(m, length, pos, length, &name, &pos) || pos + 4 > length) {
            ZLog(connection, "ZConnection::ResolvSRV() Bogus Question block\n");
            outcome.verdict = Verdict::kDone;
            outcome.result = -3;
            return outcome;
        }
        echoed = echoed ||
                 (sameName(name, question) && read16(m + pos) == kTypeSrv && read16(m + pos + 2) == kClassIn);
        pos += 4;
    }
    // A response code is only believed from an answer to this very question.
    if (questions != 1 || !echoed) {
        ZLog(connection, "ZConnection::ResolvSRV() answer to another question ignored\n");
        return outcome;
    }
    int rcode = flags & 0x000F;
    if (rcode != 0) {
        ZLog(connection, "ZConnection::ResolvSRV() Response error, code = %04x\n", rcode);
        outcome.verdict = Verdict::kDone;
        outcome.result = rcode;
        return outcome;
    }

    std::vector<SrvRecord> records;
    bool refused = false;
    for (int a = 0; a < answers; ++a) {
        std::string owner;
        // Ten fixed bytes follow the owner name: type, class, time to live (four bytes) and data
        // length. The owner is read only to get past it and is not compared with the question.
        if (!readName(m, length, pos, length, &owner, &pos) || pos + 10 > length) {
            ZLog(connection, "ZConnection::ResolvSRV() Bogus Answer block\n");
            outcome.verdict = Verdict::kDone;
            outcome.result = -4;
            return outcome;
        }
        int type = read16(m + pos);
        int klass = read16(m + pos + 2);
        // Used for the log line only; no answer is cached here.
        int ttl = static_cast<int>((static_cast<uint32_t>(read16(m + pos + 4)) << 16) | read16(m + pos + 6));
        int dataLength = read16(m + pos + 8);
        int data = pos + 10;
        if (data + dataLength > length) {
            ZLog(connection, "ZConnection::ResolvSRV() Bogus Answer block\n");
            outcome.verdict = Verdict::kDone;
            outcome.result = -4;
            return outcome;
        }
        // Moved on before the record is judged, so each `continue` below goes on at the next
        // record.
        pos = data + dataLength;
        // Priority, weight and port take six bytes, and even the shortest target, the root name,
        // takes one. Other types, such as a CNAME, are skipped without failing the whole answer.
        if (type != kTypeSrv || klass != kClassIn || dataLength < 7) {
            ZLog(connection,
                 "ZConnection::ResolvSRV() Skip Answer: type = %d, aclass = %d, ttl =%d, rdlen = %d\n", type,
                 klass, ttl, dataLength);
            continue;
        }
        SrvRecord record{read16(m + data), read16(m + data + 2), read16(m + data + 4), {}};
        int after = 0;
        // The target's own bytes must stay inside this record's data, though its pointers may lead
        // elsewhere in the message.
        if (!readName(m, length, data + 6, data + dataLength, &record.target, &after)) {
            ZLog(connection, "ZConnection::ResolvSRV() Skip Answer: bad target\n");
            continue;
        }
        if (record.target.empty()) {
            // "." says the service is decidedly not offered at this name.
            refused = true;
            continue;
        }
        std::string check;
        // `encodeName` serves as a check of the label lengths here; its wire form is thrown away.
        if (!hasHostNameCharacters(record.target) || !encodeName(record.target.c_str(), &check) ||
            record.port == 0) {
            ZLog(connection, "ZConnection::ResolvSRV() Skip Answer: bad target\n");
            continue;
        }
        records.push_back(record);
    }
    outcome.verdict = Verdict::kDone;
    if (records.empty()) {
        ZLog(connection, refused ? "ZConnection::ResolvSRV() Service not available at this name\n"
                                 : "ZConnection::ResolvSRV() No sutable Answer found\n");
        outcome.result = -1;
        return outcome;
    }
    // `choose` needs at least one record, which the check above ensures.
    outcome.chosen = *choose(records);
    outcome.result = 0;
    return outcome;
}

// Takes the first name server written as an IPv4 dotted quad; IPv6 entries fail the parse and are
// passed over. The domain is the first word of the first "domain" or "search" line and serves the
// log only. Returns 0 or an errno value.
int firstNameserver(std::string* address, std::string* domain) {
    std::ifstream in("/etc/resolv.conf");
    if (!in) {
        // A stream that fails to open need not set errno, so ENOENT stands in and a failure does
        // not come back as 0.
        return errno != 0 ? errno : ENOENT;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        std::string value;
        words >> key >> value;
        in_addr parsed{};
        if (key == "nameserver" && address->empty() && inetaddress::ParseDottedQuad(value.c_str(), &parsed)) {
            *address = value;
        } else if ((key == "domain" || key == "search") && domain->empty()) {
            *domain = value;
        }
    }
    return address->empty() ? ENOENT : 0;
}

}  // namespace

// A server address kept here takes the place of the one in /etc/resolv.conf; an empty port becomes
// 53 in `dnsServer`.
void ZConnection::SetDnsServer(const ZString& address, const ZString& port) {
    setPair(dns_, address, port);
}

int ZConnection::dnsServer(ZString* address, ZString* port) const {
    getPair(dns_, address, port);
    if (port->length == 0) {
        port->AssignText("53");
    }
    std::string found;
    std::string domain;
    // The system's file is read only when no address was set, so the domain in the log line stays
    // empty otherwise.
    int error = address->length > 0 ? 0 : firstNameserver(&found, &domain);
    if (error != 0) {
        ZLog(const_cast<ZConnection*>(this), "ZConnection::ResolvSRV() GetNetworkParams err = %d\n", error);
        return error;
    }
    if (!found.empty()) {
        address->AssignText(found.c_str());
    }
    char hostName[256] = {};
    // The last byte is held back and stays zero, so a host name cut to fit still ends in a NUL.
    gethostname(hostName, sizeof hostName - 1);
    ZLog(const_cast<ZConnection*>(this),
         "ZConnection::ResolvSRV() Hostname = %s, DomainName = %s, DNS = %s\n", hostName, domain.c_str(),
         address->c_str());
    return 0;
}

// Returns 0 with `host` and `port` filled (either may be null), an errno value when no DNS server
// is found, or a result of `examine`; -1 also covers a bad name, a socket failure, an abort and no
// answer in time. On failure both outputs keep their content.
int ZConnection::ResolvSRV(const ZString& name, ZString* host, ZString* port, const AbortSignal* abort) {
    ZLog(this, "ZConnection::ResolvSRV() Retrieving default DNS server address\n");
    ZString server(64);
    ZString serverPort(16);
    int error = dnsServer(&server, &serverPort);
    if (error != 0) {
        return error;
    }
    // `readName` gives names without a trailing dot and `sameName` compares lengths first, so
    // "example.com." must lose its dot to match the echo.
    std::string question = name.c_str();
    if (!question.empty() && question.back() == '.') {
        question.pop_back();
    }
    std::string wireName;
    if (!encodeName(name.c_str(), &wireName)) {
        ZLog(this, "ZConnection::ResolvSRV() bad name %s\n", name.c_str());
        return -1;
    }
    // Id and socket stay the same over all attempts, so a late answer to the first query still
    // counts during the second.
    int id = static_cast<int>(quorvalen::randomUint32() & 0xFFFF);
    std::string query;
    // After the id come the flags 0x0100 (recursion desired), one question and zero counts for the
    // other three sections.
    const char header[] = {
        static_cast<char>(id >> 8), static_cast<char>(id & 0xFF), 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    query.append(header, sizeof header);
    query += wireName;
    // Type 33 and class 1. The length is given because the text holds zero bytes, at which a C
    // string would end.
    query.append("\x00\x21\x00\x01", 4);
    ZLog(this, "ZConnection::ResolvSRV() Translated name = %s\n", readableName(wireName).c_str());

    UDPSocket socket(server, this, serverPort);
    if (!socket.IsReady()) {
        return -1;
    }
    ZString buffer(2048);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (socket.WriteTo(socket.Destination(), query.data(), static_cast<int>(query.size())) < 0) {
            return -1;
        }
        // The attempt's 3 s run from the query, not from the last datagram: a stream of datagrams that are
        // not the answer must not hold the look-up for ever.
        const uint64_t deadline = ZTime::Microseconds() + UDPSocket::kDefaultReadTimeout;
        for (;;) {
            const uint64_t now = ZTime::Microseconds();
            // Also keeps `deadline - now` below from wrapping around, as both are unsigned.
            if (now >= deadline) {
                break;
            }
            // With a signal, the wait happens here, where an abort can end it; results other than
            // an abort go on to the read. Without one, the read does all the waiting.
            if (abort != nullptr &&
                socketwait::WaitReadable(socket.Handle(), static_cast<long long>(deadline - now), abort) ==
                    socketwait::kAborted) {
                ZLog(this, "ZConnection::ResolvSRV() aborted\n");
                return -1;
            }
            // At least 1 µs: a time-out of 0 would make the read wait without limit.
            const uint64_t later = ZTime::Microseconds();
            socket.SetReadTimeout(later >= deadline ? 1 : static_cast<int>(deadline - later));
            std::memset(buffer.data, 0, static_cast<size_t>(buffer.capacity));
            int got = socket.Read(&buffer);
            // Nothing read ends this attempt and the next query goes out; a read error ends the
            // whole look-up.
            if (got == 0) {
                break;
            }
            if (got < 0) {
                return -1;
            }
            // Only the server that was asked may answer. The deadline stands, so ignored datagrams
            // do not lengthen the attempt.
            if (!inetaddress::SameEndpoint(socket.SourceAddress(), socket.Destination())) {
                ZLog(this, "ZConnection::ResolvSRV() datagram from %s:%d ignored\n",
                     inetaddress::Format(socket.SourceAddress()).c_str(),
                     inetaddress::PortOf(socket.SourceAddress()));
                continue;
            }
            Outcome outcome = examine(this, reinterpret_cast<const uint8_t*>(buffer.data), got, id, question);
            if (outcome.verdict == Verdict::kEndAttempt) {
                break;
            }
            if (outcome.verdict == Verdict::kReadNext) {
                continue;
            }
            // An error code or a malformed answer to this question is final as well: it is
            // returned without another attempt.
            if (outcome.result == 0) {
                ZLog(this, "ZConnection::ResolvSRV() SRV Answer: port = %d, host = %s\n", outcome.chosen.port,
                     outcome.chosen.target.c_str());
                if (host != nullptr) {
                    host->AssignText(outcome.chosen.target.c_str());
                }
                if (port != nullptr) {
                    port->Format("%d", outcome.chosen.port);
                }
            }
            return outcome.result;
        }
    }
    return -1;
}
