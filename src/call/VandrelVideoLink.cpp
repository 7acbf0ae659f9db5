#include "VandrelVideoLink.h"

#include "net/InetAddress.h"
#include "net/STUNMessage.h"

#include <cstring>

namespace {

bool transactionOf(const STUNMessage& message, uint8_t out[16]) {
    ZString id(STUNMessage::kTransactionIdLength + 1);
    if (message.GetTransactionId(&id) == 0) {
        return false;
    }
    std::memcpy(out, id.data, STUNMessage::kTransactionIdLength);
    return true;
}

}  // namespace

void VandrelVideoLink::RecordCheck(const STUNMessage& check, const sockaddr_in& destination,
                                   VandrelCandidate* candidate) {
    Check& slot = checks_[static_cast<size_t>(next_)];
    if (!transactionOf(check, slot.transaction)) {
        return;
    }
    slot.destination = destination;
    slot.candidate = candidate;
    next_ = (next_ + 1) % kRememberedChecks;
}

VandrelCandidate* VandrelVideoLink::MatchAnswer(const STUNMessage& answer, const sockaddr_in& from) {
    uint8_t transaction[16];
    if (!transactionOf(answer, transaction)) {
        return nullptr;
    }
    for (Check& check : checks_) {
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
