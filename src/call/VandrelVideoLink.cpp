/*
 * Keeps recent connectivity checks in a ring so that an answer can be traced back to the candidate
 * its check was sent for. RecordCheck fills the slot at next_, MatchAnswer empties the slot it
 * matches, and Forget resets everything.
 */
#include "VandrelVideoLink.h"

#include "VandrelCheckLedger.h"

#include "net/InetAddress.h"
#include "net/STUNMessage.h"

#include <cstring>

void VandrelVideoLink::Forget() {
    current_video_candidate = nullptr;
    his_video_address.AssignText("");
    his_video_port.AssignText("");
    video_ssrc = 0;
    checks_ = {};
    next_ = 0;
}

void VandrelVideoLink::RecordCheck(const STUNMessage& check, const sockaddr_in& destination,
                                   VandrelCandidate* candidate) {
    Check& slot = checks_[static_cast<size_t>(next_)];
    if (!VandrelCheckLedger::TransactionOf(check, slot.transaction)) {
        return;
    }
    slot.destination = destination;
    slot.candidate = candidate;
    // Advances only after a complete record; from slot 127 it wraps to 0 and reuses the earliest
    // slot.
    next_ = (next_ + 1) % kRememberedChecks;
}

VandrelCandidate* VandrelVideoLink::MatchAnswer(const STUNMessage& answer, const sockaddr_in& from) {
    uint8_t transaction[16];
    if (!VandrelCheckLedger::TransactionOf(answer, transaction)) {
        return nullptr;
    }
    for (Check& check : checks_) {
        // A null candidate marks an unused slot, whose zeroed transaction must not match.
        if (check.candidate != nullptr &&
            std::memcmp(check.transaction, transaction, sizeof transaction) == 0 &&
            inetaddress::SameEndpoint(check.destination, from)) {
            VandrelCandidate* candidate = check.candidate;
            check = Check{};
            return candidate;
        }
    }
    return nullptr;
}
