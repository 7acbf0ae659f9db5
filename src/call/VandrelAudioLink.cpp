/*
 * Keeps the peer's verified endpoints in a fixed ring and the call's counters beside it. Verify
 * fills the ring, IsVerified searches it, and Forget empties both for a new peer, whereas
 * ClearCounters leaves the endpoints and the elected candidate alone.
 */
#include "VandrelAudioLink.h"

#include "base/SaturatingAdd.h"
#include "net/InetAddress.h"

void VandrelAudioLink::Verify(const sockaddr_in& endpoint) {
    // A known endpoint takes no second slot, nor does it become newer: its age counts from the
    // first check.
    if (IsVerified(endpoint)) {
        return;
    }
    verified_[static_cast<size_t>(nextVerified_)] = endpoint;
    // After slot 49 the index returns to 0, so the 51st endpoint replaces the first.
    nextVerified_ = (nextVerified_ + 1) % kVerifiedEndpoints;
    if (verifiedCount_ < kVerifiedEndpoints) {
        ++verifiedCount_;
    }
}

bool VandrelAudioLink::IsVerified(const sockaddr_in& endpoint) const {
    // Unused slots hold zeroed addresses, so the search stops at the count.
    for (int i = 0; i < verifiedCount_; ++i) {
        if (inetaddress::SameEndpoint(verified_[static_cast<size_t>(i)], endpoint)) {
            return true;
        }
    }
    return false;
}

void VandrelAudioLink::CountPong(const char* address, const char* port) {
    // The map creates a missing key with 0, so a first answer counts 1.
    AddSaturating(pong_stat[std::string(address) + ":" + port], int64_t{1});
}

std::string VandrelAudioLink::FormatPongStats() const {
    std::string text;
    for (const auto& [key, count] : pong_stat) {
        if (!text.empty()) {
            text += ", ";
        }
        text += key + "=" + std::to_string(count);
    }
    return text;
}

void VandrelAudioLink::Forget() {
    current_candidate = nullptr;
    checks.Clear();
    ClearCounters();
    originate_socket_index = 0;
    verified_ = {};
    verifiedCount_ = 0;
    nextVerified_ = 0;
}

void VandrelAudioLink::ClearCounters() {
    voice_packet_loss = 0;
    voice_received = 0;
    voice_sent = 0;
    pong_received = 0;
    ping_received = 0;
    ping_sent = 0;
    xrecoder_write_time = 0;
    pong_stat.clear();
}
