/*
 * Keeps the peer's audio and video candidates in two fixed arrays that share the same helpers for
 * adding, counting and electing. Adding fills the first empty slot and only Clear empties slots,
 * so the filled ones always form an unbroken run from index 0. Several loops use the filled count
 * as their upper bound and depend on that. Election reads the availability that others write into
 * the records, so its result can change between calls.
 */
#include "VandrelCandidateTables.h"

#include "PrivateAddress.h"

namespace {

using Slots = std::unique_ptr<VandrelCandidate>[VandrelCandidateTables::kSlots];

// Returns 1 when stored and 0 for a null candidate or a full table. The candidate is taken by
// value, so one that finds no slot is destroyed on return.
int addFirstFree(Slots& slots, std::unique_ptr<VandrelCandidate> candidate) {
    if (candidate == nullptr) {
        return 0;
    }
    for (auto& slot : slots) {
        if (slot == nullptr) {
            slot = std::move(candidate);
            return 1;
        }
    }
    return 0;
}

int countFilled(const Slots& slots) {
    int count = 0;
    for (const auto& slot : slots) {
        count += slot != nullptr ? 1 : 0;
    }
    return count;
}

// Slot order breaks ties within a pass, but pass order comes first. With a public relay in slot 0
// and a public stun in slot 1, both available over udp, the "stun" pass returns slot 1 before
// "relay" is tried.
VandrelCandidate* elect(const Slots& slots) {
    // The count serves as the end index, which holds only while there are no gaps. Freeing a
    // single slot in the middle would hide the last candidate.
    const int count = countFilled(slots);
    // Pass 0 takes any private address; passes 1-4 a public one of that type.
    static const char* const publicTypes[] = {nullptr, "local", "stun", "relay", "ice"};
    for (const char* type : publicTypes) {
        for (int i = 0; i < count; ++i) {
            VandrelCandidate* candidate = slots[i].get();
            if (candidate == nullptr || candidate->availability != VandrelCandidate::kAvailable ||
                !candidate->c_protocol.EqualsNoCase("udp")) {
                continue;
            }
            const bool isPrivate = IsPrivateAddress(candidate->c_address);
            // The null type marks the private pass. A public candidate whose type is not in the
            // list matches no pass and is not elected, even when available.
            if (type == nullptr ? isPrivate : (!isPrivate && candidate->c_type.EqualsNoCase(type))) {
                return candidate;
            }
        }
    }
    return nullptr;
}

}  // namespace

int VandrelCandidateTables::AddCandidate(std::unique_ptr<VandrelCandidate> candidate) {
    return addFirstFree(his_candidates_, std::move(candidate));
}

int VandrelCandidateTables::AddVideoCandidate(std::unique_ptr<VandrelCandidate> candidate) {
    return addFirstFree(his_video_candidates_, std::move(candidate));
}

// Pointers handed out earlier by the look-ups and the elections dangle after this, so holders must
// drop them first.
void VandrelCandidateTables::Clear() {
    for (auto& slot : his_candidates_) {
        slot.reset();
    }
    for (auto& slot : his_video_candidates_) {
        slot.reset();
    }
}

int VandrelCandidateTables::CountCandidates() const {
    return countFilled(his_candidates_);
}

int VandrelCandidateTables::CountVideoCandidates() const {
    return countFilled(his_video_candidates_);
}

VandrelCandidate* VandrelCandidateTables::HisCandidate(int index) const {
    return index >= 0 && index < kSlots ? his_candidates_[index].get() : nullptr;
}

VandrelCandidate* VandrelCandidateTables::HisVideoCandidate(int index) const {
    return index >= 0 && index < kSlots ? his_video_candidates_[index].get() : nullptr;
}

VandrelCandidate* VandrelCandidateTables::FindCandidateByAddress(const ZString& address,
                                                                 const ZString& port) const {
    const int count = CountCandidates();
    // Stops at the filled count, relying on the unbroken run, whereas the video look-up walks all
    // slots and skips empty ones.
    for (int i = 0; i < count; ++i) {
        VandrelCandidate* candidate = his_candidates_[i].get();
        if (candidate != nullptr && CompareNoCase(candidate->c_address.c_str(), address.c_str()) == 0 &&
            CompareNoCase(candidate->c_port.c_str(), port.c_str()) == 0) {
            return candidate;
        }
    }
    return nullptr;
}

VandrelCandidate* VandrelCandidateTables::FindVideoCandidate(const ZString& username, const ZString& address,
                                                             const ZString& port) const {
    for (const auto& slot : his_video_candidates_) {
        VandrelCandidate* candidate = slot.get();
        if (candidate != nullptr && CompareNoCase(candidate->c_username.c_str(), username.c_str()) == 0 &&
            CompareNoCase(candidate->c_address.c_str(), address.c_str()) == 0 &&
            CompareNoCase(candidate->c_port.c_str(), port.c_str()) == 0) {
            return candidate;
        }
    }
    return nullptr;
}

VandrelCandidate* VandrelCandidateTables::ElectCandidate() const {
    return elect(his_candidates_);
}

VandrelCandidate* VandrelCandidateTables::ElectVideoCandidate() const {
    return elect(his_video_candidates_);
}
