// relay-standin: answers the client's STUN binding, relay allocation and probe requests on a local port.
//
//   relay-standin --port N [--listen 127.0.0.1] [--key K] [--delay-ms N] [--duplicate] [--drop-first N]
//                 [--spoof] [--plain] [--no-changed-address]
//
// --port 0 takes a port the system chooses: the line "relay-standin listening on ADDRESS:PORT" names it, so a
// test never races another program for a port it found free a moment before.

#include "RelayStandin.h"

#include "net/Scrambler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: relay-standin --port N [--listen ADDR] [--key K] [--delay-ms N] [--duplicate]\n"
                 "                     [--drop-first N] [--spoof] [--plain] [--no-changed-address]\n");
    return 2;
}

bool number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    RelayStandinOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        if (arg == "--duplicate") {
            options.duplicate = true;
        } else if (arg == "--spoof") {
            options.spoof = true;
        } else if (arg == "--plain") {
            options.plain = true;
        } else if (arg == "--no-changed-address") {
            options.noChangedAddress = true;
        } else if (value == nullptr) {
            return usage();
        } else if (arg == "--listen") {
            options.listenAddress = value;
            ++i;
        } else if (arg == "--port" && number(value, 0, 65535, &n)) {
            options.port = static_cast<int>(n);
            ++i;
        } else if (arg == "--key" && number(value, 0, 255, &n)) {
            SetScrambleKey(static_cast<uint8_t>(n));
            ++i;
        } else if (arg == "--delay-ms" && number(value, 0, 60000, &n)) {
            options.delayMs = static_cast<int>(n);
            ++i;
        } else if (arg == "--drop-first" && number(value, 0, 1000000, &n)) {
            options.dropFirst = static_cast<int>(n);
            ++i;
        } else {
            return usage();
        }
    }
    if (options.port < 0) {
        return usage();
    }
    RelayStandin standin(options);
    if (!standin.Open()) {
        return 1;
    }
    standin.Run();
    return 0;
}
