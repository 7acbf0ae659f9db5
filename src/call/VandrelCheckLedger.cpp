/*
 * Remembers sent connectivity checks in a ring and pairs each incoming answer with the check it
 * repeats. Record writes at next_ and moves on, overwriting the oldest entry once the ring has
 * gone round. Match searches the whole ring and consumes the entry it finds. A null candidate
 * marks a slot as free. Candidates are not owned, so the ledger must be cleared before they are
 * freed.
 */
#include "VandrelCheckLedger.h"

#include "net/InetAddress.h"
#include "net/STUNMessage.h"

#include <cstring>

bool VandrelCheckLedger::TransactionOf(const STUNMessage& message, uint8_t out[16]) {
    ZString id(STUNMessage::kTransactionIdLength + 1);
    if (message.GetTransactionId(&id) == 0) {
        return false;
    }
    std::memcpy(out, id.data, STUNMessage::kTransactionIdLength);
    return true;
}

void VandrelCheckLedger::Record(const STUNMessage& check, const ZString& username,
                                const sockaddr_in& destination, VandrelCandidate* candidate, uint64_t now) {
    Check& slot = checks_[static_cast<size_t>(next_)];
    // A check without a candidate or a readable id leaves next_ in place, so it uses up no slot.
    if (candidate == nullptr || !TransactionOf(check, slot.transaction)) {
        return;
    }
    slot.destination = destination;
    slot.candidate = candidate;
    slot.sent = now;
    slot.username.assign(username.data != nullptr ? username.data : "",
                         static_cast<size_t>(username.data != nullptr ? username.length : 0));
    // Wraps from 255 back to 0.
    next_ = (next_ + 1) % kRemembered;
}

void VandrelCheckLedger::Clear() {
    for (Check& check : checks_) {
        check.candidate = nullptr;
        check.username.clear();
    }
    next_ = 0;
}

VandrelCandidate* VandrelCheckLedger::Match(const STUNMessage& answer, const sockaddr_in& from, uint64_t now,
                                            ZString* username) {
    uint8_t transaction[16];
    if (!TransactionOf(answer, transaction)) {
        return nullptr;
    }
    for (Check& check : checks_) {
        // The window is inclusive: a check sent at 1000000 still matches at 11000000, but not one
        // microsecond later.
        if (check.candidate == nullptr || now - check.sent > kAnswerWindow ||
            std::memcmp(check.transaction, transaction, sizeof transaction) != 0 ||
            !inetaddress::SameEndpoint(check.destination, from)) {
            continue;
        }
        VandrelCandidate* candidate = check.candidate;
        if (username != nullptr) {
            *username = ZString(check.username.data(), static_cast<int>(check.username.size()));
        }
        check.candidate = nullptr;
        return candidate;
    }
    return nullptr;
}
