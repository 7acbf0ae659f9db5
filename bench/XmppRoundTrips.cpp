// Counts the network round trips of a sign-in, from the TCP handshake to the roster result, against a
// local Prosody over STARTTLS. The connection goes through a proxy on 127.0.0.1 that holds every chunk
// for a fixed delay in each direction and notes when and which way each chunk went. A round trip is one
// flight of the client (chunks in a row towards the server) answered by the server; the client's flights
// before the roster result are counted, plus the TCP handshake, which the proxy's kernel answers at once.
// The time to the roster result with the delay, less the time without it, divided by the round-trip
// delay, is printed beside it; stalls of the server's own (delayed acknowledgements) blur that figure.
//
//   xmpp_round_trips [delay-ms-each-way]   (default 25)

#include "servers/ProsodyServer.h"
#include "support/TestSupport.h"

#include "net/ZConnection.h"
#include "xmpp/FastXmpp.h"
#include "xmpp/FastXmppNullListener.h"
#include "xmpp/XmppTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// When and which way each chunk passed the proxy.
struct Passage {
    Clock::time_point at;
    bool towardsServer;
};
std::mutex passagesMutex;
std::vector<Passage> passages;

// One direction of the proxy: what arrives on `from` leaves on `to` after the delay, in order.
void forward(int from, int to, bool towardsServer, std::chrono::milliseconds delay, std::atomic<bool>& done) {
    struct Chunk {
        Clock::time_point due;
        std::string bytes;
    };
    std::mutex mutex;
    std::condition_variable arrived;
    std::deque<Chunk> queue;
    bool ended = false;
    std::thread sender([&] {
        std::unique_lock<std::mutex> hold(mutex);
        while (true) {
            arrived.wait(hold, [&] { return ended || !queue.empty(); });
            if (queue.empty()) {
                break;
            }
            Chunk chunk = std::move(queue.front());
            queue.pop_front();
            hold.unlock();
            std::this_thread::sleep_until(chunk.due);
            send(to, chunk.bytes.data(), chunk.bytes.size(), MSG_NOSIGNAL);
            hold.lock();
        }
        shutdown(to, SHUT_WR);
    });
    char buffer[65536];
    while (!done) {
        pollfd p{from, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        ssize_t n = recv(from, buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        {
            std::lock_guard<std::mutex> hold(passagesMutex);
            passages.push_back({Clock::now(), towardsServer});
        }
        std::lock_guard<std::mutex> hold(mutex);
        queue.push_back({Clock::now() + delay, std::string(buffer, static_cast<size_t>(n))});
        arrived.notify_one();
    }
    {
        std::lock_guard<std::mutex> hold(mutex);
        ended = true;
    }
    arrived.notify_one();
    sender.join();
}

class RosterWatch : public quorvalen::FastXmppNullListener {
public:
    void onXmppRoster(quorvalen::XmlElement) override { mark(); }
    void onXmppError(int code) override {
        failed = code;
        mark();
    }
    void onXmppAuthFailed() override { onXmppError(-14001); }
    bool wait(std::chrono::seconds limit) {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, limit, [&] { return seen_; });
    }
    Clock::time_point at;
    int failed = 0;

private:
    void mark() {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!seen_) {
            at = Clock::now();
            seen_ = true;
        }
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    bool seen_ = false;
};

struct SignIn {
    double seconds = -1;    // from the start of the connection to the roster result
    int clientFlights = 0;  // the client's flights before the roster result
};

SignIn signInThroughProxy(const testservers::ProsodyServer& server, std::chrono::milliseconds delay) {
    {
        std::lock_guard<std::mutex> hold(passagesMutex);
        passages.clear();
    }
    int proxyPort = 0;
    int listener = testsupport::listenLoopback(proxyPort);
    std::atomic<bool> done{false};
    std::thread proxy([&] {
        int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        int upstream = testsupport::connectLoopback(server.starttlsPort());
        int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(upstream, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::thread back([&] { forward(upstream, client, false, delay, done); });
        forward(client, upstream, true, delay, done);
        back.join();
        close(client);
        close(upstream);
    });

    ZConnection network(false);
    RosterWatch watch;
    SignIn result;
    {
        quorvalen::FastXmpp engine(&watch, quorvalen::String(u"tls_always"), false,
                                   xmpptest::aliceAt(proxyPort, &network));
        Clock::time_point start = Clock::now();
        engine.resume();
        if (watch.wait(std::chrono::seconds(30)) && watch.failed == 0) {
            result.seconds = std::chrono::duration<double>(watch.at - start).count();
        }
        engine.stop();
    }
    done = true;
    shutdown(listener, SHUT_RDWR);
    proxy.join();
    close(listener);
    std::lock_guard<std::mutex> hold(passagesMutex);
    bool previousTowardsServer = false;
    for (const Passage& passage : passages) {
        if (passage.at < watch.at && passage.towardsServer && !previousTowardsServer) {
            ++result.clientFlights;
        }
        previousTowardsServer = passage.towardsServer;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    int delayMs = argc > 1 ? std::atoi(argv[1]) : 25;
    testservers::ProsodyServer server;
    if (!server.start() || !server.addUser("alice", "alice-secret")) {
        std::fprintf(stderr, "Prosody did not start:\n%s\n", server.log().c_str());
        return 1;
    }
    setenv("SSL_CERT_FILE", server.caFile().c_str(), 1);
    const int kRuns = 5;
    double base = 1e9;
    double delayed = 1e9;
    int flights = 0;
    for (int i = 0; i < kRuns; ++i) {
        SignIn plain = signInThroughProxy(server, std::chrono::milliseconds(0));
        SignIn slow = signInThroughProxy(server, std::chrono::milliseconds(delayMs));
        if (plain.seconds < 0 || slow.seconds < 0) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
        base = std::min(base, plain.seconds);
        delayed = std::min(delayed, slow.seconds);
        flights = std::max(flights, slow.clientFlights);
    }
    std::printf("time to the roster result, best of %d: %.1f ms without delay, %.1f ms with %d ms each way\n",
                kRuns, base * 1000, delayed * 1000, delayMs);
    std::printf("(time with delay - time without) / round-trip delay: %.2f\n",
                (delayed - base) / (2.0 * delayMs / 1000.0));
    std::printf("client flights before the roster result: %d\n", flights);
    std::printf("round trips from the TCP handshake to the roster result: %d\n", flights + 1);
    return 0;
}
