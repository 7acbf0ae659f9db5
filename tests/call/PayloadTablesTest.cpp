/*
 * Checks how codec names map to ids, bitrates and codec values, how payload records read their
 * attributes, and which audio or video entry the payload tables pick from a peer's offers. Audio
 * cases turn Offer rows into records through Make, add them with Fill, then compare the pointer
 * from FindBestCodec with the slot it should sit in. Offers have to go in before the choice,
 * because a choice that finds nothing usable appends a fallback to the same table and raises its
 * count. For that reason each case builds tables of its own.
 */
#include "call/VandrelCodec.h"
#include "call/VandrelPayloadTables.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

// One payload type as a peer lists it; null members are absent attributes.
struct Offer {
    const char* id;
    const char* name;
    const char* bitrate;
};

// A missing attribute is passed as a null pointer and an empty one as a pointer to an empty
// string, so the constructor can tell them apart. The three strings end with this function, yet
// tests read the texts afterwards, so the record has to hold its own copies.
std::unique_ptr<VandrelPayload> Make(const Offer& offer) {
    const ZString id(offer.id != nullptr ? offer.id : "");
    const ZString name(offer.name != nullptr ? offer.name : "");
    const ZString bitrate(offer.bitrate != nullptr ? offer.bitrate : "");
    return std::make_unique<VandrelPayload>(offer.id != nullptr ? &id : nullptr,
                                            offer.name != nullptr ? &name : nullptr,
                                            offer.bitrate != nullptr ? &bitrate : nullptr);
}

// Slots follow the order of the list, which lets the cases name an entry by its index. A failed
// ASSERT leaves only this function; the calling test carries on with the offers added so far.
void Fill(VandrelPayloadTables& tables, const std::vector<Offer>& offers) {
    for (const Offer& offer : offers) {
        ASSERT_EQ(tables.AddPayload(Make(offer)), 1);
    }
}

TEST(PayloadTablesTest, IdsAndBitratesByName) {
    struct Case {
        const char* name;
        int id;
        int bitrate;
        VandrelCodec codec;
    };
    // Case is ignored but extra characters are not: "pcmu" is found, "PCMU " with its trailing
    // space is not. An unknown name gives id 0 and bitrate 64000, the same numbers as PCMU, so
    // only the codec value tells the two apart.
    const Case cases[] = {
        {"H263", 98, 64000, VandrelCodec::H263},  {"h264", 97, 64000, VandrelCodec::H264},
        {"GSM", 3, 13300, VandrelCodec::GSM},     {"ilbc", 102, 13300, VandrelCodec::iLBC},
        {"Speex", 98, 8000, VandrelCodec::Speex}, {"pcmu", 0, 64000, VandrelCodec::PCMU},
        {"PCMA", 8, 64000, VandrelCodec::PCMA},   {"PCMX", 99, 160000, VandrelCodec::PCMX},
        {"PCMY", 89, 160000, VandrelCodec::PCMY}, {"CN", 0, 64000, VandrelCodec::Unknown},
        {"", 0, 64000, VandrelCodec::Unknown},    {"PCMU ", 0, 64000, VandrelCodec::Unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PayloadId(ZString(c.name)), c.id) << c.name;
        EXPECT_EQ(PayloadBitrate(ZString(c.name)), c.bitrate) << c.name;
        EXPECT_EQ(CodecOfName(c.name), c.codec) << c.name;
    }
    EXPECT_STREQ(CodecName(VandrelCodec::Speex), "speex");
    // For an unknown codec the name is an empty string, not null, so it can be printed or compared
    // without a check.
    EXPECT_STREQ(CodecName(VandrelCodec::Unknown), "");
}

TEST(PayloadTablesTest, RecordsKeepTheTextsAndReadTheId) {
    auto speex = Make({"97", "SPEEX", "8000"});
    EXPECT_STREQ(speex->id.c_str(), "97");
    EXPECT_STREQ(speex->name.c_str(), "SPEEX");
    EXPECT_EQ(speex->id_number, 97);
    EXPECT_EQ(speex->codec, VandrelCodec::Speex);
    // With every attribute absent the id number is 0, which is also PCMU's id; the number alone
    // doesn't show that an id was given.
    auto bare = Make({nullptr, nullptr, nullptr});
    EXPECT_EQ(bare->id.length, 0);
    EXPECT_EQ(bare->id_number, 0);
    EXPECT_EQ(Make({"99999999999999", "x", nullptr})->id_number, INT_MAX);  // clamped, never overflowing
    // Reading stops at the first character that is not a digit, so the leading 12 counts and the
    // rest is dropped.
    EXPECT_EQ(Make({"12abc", "x", nullptr})->id_number, 12);
}

// The chosen entry by slot index (-1: the PCMU fallback appended after the offers).
TEST(PayloadTablesTest, AudioChoice) {
    struct Case {
        const char* what;
        std::vector<Offer> offers;
        const char* wanted;
        int chosen;
    };
    // With no wanted codec the order is speex at a known bitrate, then PCMU, then PCMX; PCMA is
    // taken only when asked for. Speex rates rank as numbers: compared as text, "11000" would come
    // before "8000" and the first case would end in slot 0 instead of 1.
    const Case cases[] = {
        {"lowest speex bitrate on offer",
         {{"98", "speex", "11000"}, {"98", "speex", "8000"}, {"0", "PCMU", nullptr}},
         "",
         1},
        {"2150 beats 5950 whatever the order", {{"98", "speex", "5950"}, {"98", "speex", "2150"}}, "", 1},
        {"wanted codec by name", {{"98", "speex", "8000"}, {"0", "PCMU", nullptr}}, "PCMU", 1},
        {"wanted codec ignoring case", {{"98", "speex", "8000"}, {"89", "pcmy", nullptr}}, "PCMY", 1},
        {"one character wants nothing", {{"0", "PCMU", nullptr}, {"98", "speex", "8000"}}, "P", 1},
        {"wanted speex under id 97 is taken by bitrate",
         {{"0", "PCMU", nullptr}, {"97", "speex", "8000"}},
         "speex",
         1},
        {"wanted speex under 97 at an unknown bitrate",
         {{"97", "speex", "16000"}, {"0", "PCMU", nullptr}},
         "speex",
         1},
        {"speex at an unknown bitrate is never taken", {{"97", "speex", "16000"}}, "speex", -1},
        {"PCMU before PCMX", {{"99", "PCMX", nullptr}, {"0", "PCMU", nullptr}}, "", 1},
        {"PCMX alone", {{"99", "PCMX", nullptr}}, "", 0},
        {"PCMA only when wanted", {{"8", "PCMA", nullptr}}, "", -1},
        {"PCMA wanted", {{"8", "PCMA", nullptr}}, "PCMA", 0},
        {"nothing usable", {{"13", "CN", nullptr}, {"106", "telephone-event", nullptr}}, "", -1},
        {"nothing at all", {}, "", -1},
    };
    for (const Case& c : cases) {
        VandrelPayloadTables tables(nullptr);
        Fill(tables, c.offers);
        VandrelPayload* chosen = tables.FindBestCodec(ZString(c.wanted));
        ASSERT_NE(chosen, nullptr) << c.what;
        // The fallback lands just past the offers. "nothing usable" has two offers in slots 0 and
        // 1, so the fallback is expected in slot 2 and the count becomes 3; with no offers it is
        // slot 0 and a count of 1.
        const int index = c.chosen >= 0 ? c.chosen : static_cast<int>(c.offers.size());
        // Comparing pointers rather than names tells two entries of the same codec apart, such as
        // speex at 11000 and at 8000.
        EXPECT_EQ(chosen, tables.HisCap(index)) << c.what;
        if (c.chosen < 0) {
            EXPECT_STREQ(chosen->name.c_str(), "PCMU") << c.what;
            EXPECT_STREQ(chosen->bitrate.c_str(), "8000") << c.what;
            EXPECT_EQ(chosen->id_number, 0) << c.what;
            EXPECT_EQ(tables.CountPayloads(), static_cast<int>(c.offers.size()) + 1) << c.what;
        }
    }
}

// The media code by the name and send with the negotiated id: a speex chosen under 97 stays speex.
TEST(PayloadTablesTest, ChoiceCarriesCodecAndNegotiatedId) {
    VandrelPayloadTables tables(nullptr);
    Fill(tables, {{"97", "speex", "8000"}, {"0", "PCMU", nullptr}});
    VandrelPayload* chosen = tables.FindBestCodec(ZString(""));
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->codec, VandrelCodec::Speex);
    // PayloadId gives 98 for speex, so 97 shows that the number came from the offer and not from
    // the name.
    EXPECT_EQ(chosen->id_number, 97);
}

// CN is never chosen, so filling every slot with it leaves nothing to pick and no room for the
// fallback. FindBestCodec then returns null, which its callers have to expect.
TEST(PayloadTablesTest, FullTablesKeepNoFallback) {
    VandrelPayloadTables tables(nullptr);
    for (int i = 0; i < VandrelPayloadTables::kSlots; ++i) {
        ASSERT_EQ(tables.AddPayload(Make({"13", "CN", nullptr})), 1);
    }
    EXPECT_EQ(tables.AddPayload(Make({"0", "PCMU", nullptr})), 0);
    EXPECT_EQ(tables.CountPayloads(), VandrelPayloadTables::kSlots);
    EXPECT_EQ(tables.FindBestCodec(ZString("")), nullptr);
    // The failed choice must leave the table as it was, with no entry added or replaced.
    EXPECT_EQ(tables.CountPayloads(), VandrelPayloadTables::kSlots);
    // Valid slots run from 0 to kSlots - 1; an index on either side of that range gives null.
    EXPECT_EQ(tables.HisCap(VandrelPayloadTables::kSlots), nullptr);
    EXPECT_EQ(tables.HisCap(-1), nullptr);
}

TEST(PayloadTablesTest, VideoChoice) {
    auto video = [](const char* id, const char* name) {
        const ZString i(id);
        const ZString n(name);
        return std::make_unique<VandrelVideoPayload>(&i, &n, nullptr, nullptr, nullptr);
    };
    {
        VandrelPayloadTables tables(nullptr);
        tables.AddVideoPayload(video("97", "H264"));
        tables.AddVideoPayload(video("34", "h263"));
        VandrelVideoPayload* chosen = tables.FindBestVideoCodec();
        EXPECT_EQ(chosen, tables.HisVideoCap(1));  // H.263 first, in any case
        EXPECT_EQ(chosen->codec, VandrelCodec::H263);
        EXPECT_EQ(chosen->id_number, 34);
    }
    {
        VandrelPayloadTables tables(nullptr);
        tables.AddVideoPayload(video("96", "VP8"));
        tables.AddVideoPayload(video("97", "H264"));
        // VP8 in slot 0 is passed over, and H.264 is taken because no H.263 is on offer.
        EXPECT_EQ(tables.FindBestVideoCodec(), tables.HisVideoCap(1));
    }
    {
        VandrelPayloadTables tables(nullptr);
        VandrelVideoPayload* chosen = tables.FindBestVideoCodec();
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen, tables.HisVideoCap(0));
        EXPECT_STREQ(chosen->name.c_str(), "H263");
        // The fallback carries id "0", neither the 98 that PayloadId gives for H263 nor the 34
        // offered in the first block.
        EXPECT_STREQ(chosen->id.c_str(), "0");
        EXPECT_STREQ(chosen->width.c_str(), "176");
        EXPECT_STREQ(chosen->height.c_str(), "144");
        EXPECT_STREQ(chosen->framerate.c_str(), "15");
        EXPECT_EQ(tables.CountVideoPayloads(), 1);
    }
    {
        VandrelPayloadTables tables(nullptr);
        for (int i = 0; i < VandrelPayloadTables::kSlots; ++i) {
            ASSERT_EQ(tables.AddVideoPayload(video("96", "VP8")), 1);
        }
        EXPECT_EQ(tables.AddVideoPayload(video("34", "H263")), 0);
        // The H263 offer was refused for lack of a slot, so it can't be chosen, and the fallback
        // has no room either.
        EXPECT_EQ(tables.FindBestVideoCodec(), nullptr);
    }
}

}  // namespace
