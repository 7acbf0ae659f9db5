/*
 * Checks how remote call candidates are stored, looked up, chosen and judged fit to send to, and
 * what names an engine's own candidates carry. Most tests are tables of rows run through one loop,
 * with the row's label or input printed on failure. A small aggregate describes a remote
 * candidate, and one helper turns it into the heap object whose ownership moves into the tables.
 * Audio and video are filled and queried through separate calls, so the tests also show that the
 * two sets do not mix. Everything runs in memory, without sockets or threads.
 */
#include "call/PrivateAddress.h"
#include "call/VandrelCandidateTables.h"
#include "call/VandrelMYCandidate.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Plain description of a remote candidate, kept as an aggregate so that a row can be written in
// braces. The defaulted members come last, so a row may stop after the availability and gets port
// 5000. The pointers are borrowed, here from string literals.
struct Peer {
    const char* type;
    const char* protocol;
    const char* address;
    int availability;
    const char* port = "5000";
    const char* username = "PEER0123456789AB";
};

// Builds a candidate from the description, using the fixed creation time 1000. The caller receives
// ownership and normally passes it straight on to the tables.
std::unique_ptr<VandrelCandidate> Make(const Peer& p) {
    auto candidate = std::make_unique<VandrelCandidate>(
        ZString(p.protocol), ZString("1"), ZString(p.username), ZString("PASS"), ZString(p.type),
        ZString("0"), ZString("0"), ZString(p.address), ZString(p.port), 1000);
    // The constructor leaves a candidate at kNew, so the wanted state has to be set afterwards;
    // without this no row could elect anything.
    candidate->availability = p.availability;
    return candidate;
}

constexpr int kAvailable = VandrelCandidate::kAvailable;

TEST(CandidateTablesTest, PrivateAddresses) {
    struct Case {
        const char* address;
        bool isPrivate;
    };
    const Case cases[] = {
        {"10.0.0.5", true},       {"10.255.255.255", true},
        {"80.1.2.3", false},      {"172.16.0.0", true},
        {"172.31.255.255", true}, {"172.15.255.255", false},
        {"172.32.0.1", false},    {"192.168.1.1", true},
        {"192.169.0.1", false},   {"127.0.0.1", true},
        {"11.0.0.1", false},      {"1.2.3", false},
        {"name.example", false},  {"", false},
        {"10.0.0.256", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPrivateAddress(ZString(c.address)), c.isPrivate) << c.address;
    }
}

// The elected slot index, -1 for none.
TEST(CandidateTablesTest, Election) {
    struct Case {
        const char* what;
        std::vector<Peer> peers;
        int elected;
    };
    const Case cases[] = {
        {"private before public",
         {{"local", "udp", "80.1.2.3", kAvailable}, {"local", "udp", "10.0.0.5", kAvailable}},
         1},
        {"private of any type",
         {{"local", "udp", "80.1.2.3", kAvailable}, {"relay", "udp", "192.168.0.9", kAvailable}},
         1},
        {"172.31.255.255 is private",
         {{"local", "udp", "80.1.2.3", kAvailable}, {"ice", "udp", "172.31.255.255", kAvailable}},
         1},
        {"172.32.0.1 is not",
         {{"ice", "udp", "172.32.0.1", kAvailable}, {"stun", "udp", "80.1.2.3", kAvailable}},
         1},
        {"local, stun, relay, ice",
         {{"ice", "udp", "80.1.2.4", kAvailable},
          {"relay", "udp", "80.1.2.3", kAvailable},
          {"stun", "udp", "80.1.2.5", kAvailable},
          {"local", "udp", "80.1.2.6", kAvailable}},
         3},
        {"relay before ice",
         {{"ice", "udp", "80.1.2.4", kAvailable}, {"relay", "udp", "80.1.2.3", kAvailable}},
         1},
        {"first in slot order within a pass",
         {{"relay", "udp", "80.1.2.3", kAvailable}, {"relay", "udp", "80.1.2.4", kAvailable}},
         0},
        {"tcp never",
         {{"local", "tcp", "10.0.0.1", kAvailable}, {"relay", "udp", "80.1.2.3", kAvailable}},
         1},
        {"tcp alone", {{"local", "tcp", "10.0.0.1", kAvailable}}, -1},
        {"only answered ones",
         {{"local", "udp", "10.0.0.1", VandrelCandidate::kNotAnswered},
          {"local", "udp", "10.0.0.2", VandrelCandidate::kAnsweredWithError},
          {"local", "udp", "10.0.0.3", VandrelCandidate::kNew},
          {"ice", "udp", "80.1.2.3", kAvailable}},
         3},
        {"unknown public type", {{"prflx", "udp", "80.1.2.3", kAvailable}}, -1},
        {"nothing answered", {{"local", "udp", "10.0.0.1", VandrelCandidate::kNew}}, -1},
        {"empty", {}, -1},
    };
    for (const Case& c : cases) {
        // Fresh tables for each row make a peer's position in the row equal to its slot index,
        // which is what the elected column counts.
        VandrelCandidateTables tables;
        for (const Peer& peer : c.peers) {
            // A return of 1 means the candidate was stored. ASSERT stops the test here because one
            // refused peer would shift the later slots and make the expected index meaningless.
            ASSERT_EQ(tables.AddCandidate(Make(peer)), 1);
            ASSERT_EQ(tables.AddVideoCandidate(Make(peer)), 1);
        }
        // The comparison is by pointer. Each medium got its own object from a separate Make call,
        // so an election that returned the other medium's candidate would fail even though the
        // contents are equal.
        VandrelCandidate* expected = c.elected >= 0 ? tables.HisCandidate(c.elected) : nullptr;
        VandrelCandidate* expectedVideo = c.elected >= 0 ? tables.HisVideoCandidate(c.elected) : nullptr;
        EXPECT_EQ(tables.ElectCandidate(), expected) << c.what;
        EXPECT_EQ(tables.ElectVideoCandidate(), expectedVideo) << c.what;
    }
}

// Two candidates on one host (one relay serving both ends, a shared NAT) stay two.
TEST(CandidateTablesTest, LookUpByAddressAndPort) {
    VandrelCandidateTables tables;
    Peer a{"relay", "udp", "80.1.2.3", 0, "5000", "AAAA0123456789AB"};
    Peer b{"relay", "udp", "80.1.2.3", 0, "5001", "BBBB0123456789AB"};
    tables.AddCandidate(Make(a));
    // Only the candidate on port 5000 is stored yet, so a match on the address alone would wrongly
    // return it here.
    EXPECT_EQ(tables.FindCandidateByAddress(ZString("80.1.2.3"), ZString("5001")), nullptr);
    tables.AddCandidate(Make(b));
    EXPECT_EQ(tables.FindCandidateByAddress(ZString("80.1.2.3"), ZString("5000")), tables.HisCandidate(0));
    EXPECT_EQ(tables.FindCandidateByAddress(ZString("80.1.2.3"), ZString("5001")), tables.HisCandidate(1));
    EXPECT_EQ(tables.FindCandidateByAddress(ZString("80.1.2.4"), ZString("5000")), nullptr);

    tables.AddVideoCandidate(Make(a));
    tables.AddVideoCandidate(Make(b));
    EXPECT_EQ(tables.FindVideoCandidate(ZString(b.username), ZString(b.address), ZString(b.port)),
              tables.HisVideoCandidate(1));
    // The user name of one candidate is combined with the address and port of the other. A null
    // result shows that the video lookup needs all three to match the same entry.
    EXPECT_EQ(tables.FindVideoCandidate(ZString(a.username), ZString(b.address), ZString(b.port)), nullptr);
    EXPECT_EQ(tables.FindVideoCandidate(ZString(a.username), ZString(a.address), ZString("5002")), nullptr);
}

TEST(CandidateTablesTest, FiftySlotsPerMedium) {
    VandrelCandidateTables tables;
    // The same description is added each time and still takes a new slot, so adding does not merge
    // duplicates. The next add is refused with 0 and leaves the count at kSlots.
    for (int i = 0; i < VandrelCandidateTables::kSlots; ++i) {
        ASSERT_EQ(tables.AddCandidate(Make({"local", "udp", "10.0.0.1", 0})), 1);
    }
    EXPECT_EQ(tables.AddCandidate(Make({"local", "udp", "10.0.0.2", 0})), 0);
    EXPECT_EQ(tables.CountCandidates(), VandrelCandidateTables::kSlots);
    EXPECT_EQ(tables.CountVideoCandidates(), 0);
    EXPECT_EQ(tables.AddVideoCandidate(nullptr), 0);
    // Valid indexes run from 0 to kSlots - 1; one past the end gives null rather than a slot.
    EXPECT_EQ(tables.HisCandidate(VandrelCandidateTables::kSlots), nullptr);
}

TEST(CandidateTablesTest, SendableEndpoints) {
    struct Case {
        const char* address;
        const char* port;
        // Expected answer when loopback is not allowed; the next field is the answer when it is.
        // They differ only for the 127.x.x.x rows.
        bool sendable;
        bool withLoopback;
    };
    const Case cases[] = {
        {"80.1.2.3", "5000", true, true},
        {"10.0.0.5", "1", true, true},
        {"80.1.2.3", "65535", true, true},
        {"127.0.0.1", "5000", false, true},  // loopback only where the engine allows it, or once heard
        {"127.9.9.9", "5000", false, true},
        {"255.255.255.255", "5000", false, false},
        {"224.0.0.1", "5000", false, false},
        {"239.255.255.250", "1900", false, false},
        {"0.0.0.0", "5000", false, false},
        {"80.1.2.3", "0", false, false},
        {"80.1.2.3", "65536", false, false},
        {"80.1.2.3", "-1", false, false},
        {"80.1.2.3", "50x", false, false},
        {"80.1.2.3", "", false, false},
        {"1.2.3", "5000", false, false},
        {"name.example", "5000", false, false},
        {"", "5000", false, false},
        {" 80.1.2.3", "5000", false, false},
    };
    for (const Case& c : cases) {
        auto candidate = Make({"local", "udp", c.address, 0, c.port});
        EXPECT_EQ(candidate->IsSendable(false), c.sendable) << c.address << ":" << c.port;
        EXPECT_EQ(candidate->IsSendable(true), c.withLoopback) << c.address << ":" << c.port;
        // Heard from (a check of the call came from it), loopback is sent to as well; nothing else opens.
        candidate->heard = true;
        EXPECT_EQ(candidate->IsSendable(false), c.withLoopback) << c.address << ":" << c.port << " heard";
    }
    sockaddr_in destination{};
    ASSERT_TRUE(Make({"local", "udp", "80.1.2.3", 0, "5004"})->GetDestination(false, &destination));
    EXPECT_EQ(ntohl(destination.sin_addr.s_addr), 0x50010203u);
    EXPECT_EQ(ntohs(destination.sin_port), 5004);
}

TEST(CandidateTablesTest, RecordsFromAnnouncedTexts) {
    VandrelCandidate candidate(ZString("udp"), ZString("0.9"), ZString("u"), ZString("p"), ZString("stun"),
                               ZString("1"), ZString("3"), ZString("80.1.2.3"), ZString("5000"), 777);
    EXPECT_EQ(candidate.c_generation, 3);
    EXPECT_EQ(candidate.created_time, 777u);
    EXPECT_EQ(candidate.last_ping_time, 0u);
    EXPECT_EQ(candidate.availability, VandrelCandidate::kNew);
    EXPECT_STREQ(candidate.c_type.c_str(), "stun");
    EXPECT_STREQ(candidate.c_preference.c_str(), "0.9");
    // A generation text that is not a number, here "x", gives 0 instead of failing the
    // construction.
    VandrelCandidate odd(ZString("udp"), ZString(""), ZString(""), ZString(""), ZString(""), ZString(""),
                         ZString("x"), ZString(""), ZString(""), 0);
    EXPECT_EQ(odd.c_generation, 0);
}

// Accepts exactly the four-character prefix followed by twelve uppercase hexadecimal digits. The
// length is checked first, so the indexes up to 15 are valid.
bool IsOwnName(const std::string& name, const char* prefix) {
    if (name.size() != 16 || name.compare(0, 4, prefix) != 0) {
        return false;
    }
    for (size_t i = 4; i < 16; ++i) {
        // isxdigit also accepts a to f, so islower is needed to reject them. The casts matter
        // because passing a negative char to these functions is undefined.
        if (!std::isxdigit(static_cast<unsigned char>(name[i])) ||
            std::islower(static_cast<unsigned char>(name[i]))) {
            return false;
        }
    }
    return true;
}

// All twelve digits are random: the user name is the only thing that binds a check to the call.
TEST(CandidateTablesTest, OwnNamesAreSixteenCharactersOfWhichTwelveRandom) {
    std::set<std::string> names;
    bool leadingDigitsVary = false;
    for (int i = 0; i < 64; ++i) {
        const ZString name = VandrelMYCandidate::MakeOwnName("AUDI");
        ASSERT_TRUE(IsOwnName(name.c_str(), "AUDI")) << name.c_str();
        names.insert(name.c_str());
        // Stays true once any name has something other than 0000 right after the prefix. A short
        // random number padded with zeros to twelve digits would pass the format check but leave
        // this false.
        leadingDigitsVary = leadingDigitsVary || std::string(name.c_str()).compare(4, 4, "0000") != 0;
    }
    EXPECT_EQ(names.size(), 64u);
    EXPECT_TRUE(leadingDigitsVary);

    VandrelMYCandidate own(ZString(""), ZString(""), ZString("udp"), ZString("1"), ZString("local"),
                           ZString("0"), ZString("0"), 4242);
    EXPECT_TRUE(IsOwnName(own.c_username.c_str(), "INIT")) << own.c_username.c_str();
    EXPECT_TRUE(IsOwnName(own.c_password.c_str(), "PASS")) << own.c_password.c_str();
    EXPECT_EQ(own.valid, 1);
    EXPECT_EQ(own.answer_state, 0);
    EXPECT_EQ(own.created_time, 4242u);
    // A new own candidate starts with its last sent time equal to its creation time, not at zero,
    // unlike the last ping time of a remote one.
    EXPECT_EQ(own.last_sent_time, 4242u);
    EXPECT_TRUE(own.local_addresses.empty());
}

}  // namespace
