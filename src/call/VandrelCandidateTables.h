#pragma once

#include "VandrelCandidate.h"

#include "base/ZString.h"

#include <memory>

/// The peer's candidates of a call (his_candidates, his_video_candidates), 50 slots per medium filled
/// first-free and never emptied, and the election of the one media is sent to.
///
/// Ownership: the tables own their records; what the look-ups return stays owned by them and lives as long
/// as the tables.
/// Thread: no lock of its own; the owning session guards it with its mutex.
class VandrelCandidateTables {
public:
    static constexpr int kSlots = 50;

    /// Stores the candidate in the first empty audio slot: 1, or 0 when all are taken (the record is then
    /// freed here).
    int AddCandidate(std::unique_ptr<VandrelCandidate> candidate);
    int AddVideoCandidate(std::unique_ptr<VandrelCandidate> candidate);
    /// Frees every candidate of both media: the tables are as new.
    void Clear();
    int CountCandidates() const;
    int CountVideoCandidates() const;
    /// Slot index, null when empty or out of range.
    VandrelCandidate* HisCandidate(int index) const;
    VandrelCandidate* HisVideoCandidate(int index) const;

    /// The first audio candidate with this address and this port (texts compared without case), or null.
    /// Both count: two candidates on one host (one relay serving both ends, a shared NAT) differ by port.
    VandrelCandidate* FindCandidateByAddress(const ZString& address, const ZString& port) const;
    /// The first video candidate with this user name, address and port, or null.
    VandrelCandidate* FindVideoCandidate(const ZString& username, const ZString& address,
                                         const ZString& port) const;

    /// The candidate media goes to: among the available udp candidates in slot order, the first with a
    /// private address, else the first public one of type "local", then "stun", "relay", "ice". Null when
    /// none qualifies.
    VandrelCandidate* ElectCandidate() const;
    VandrelCandidate* ElectVideoCandidate() const;

private:
    std::unique_ptr<VandrelCandidate> his_candidates_[kSlots];
    std::unique_ptr<VandrelCandidate> his_video_candidates_[kSlots];
};
