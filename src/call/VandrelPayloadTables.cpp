/*
 * Keeps one fixed array of payload records per medium and picks from it the codec to use. Records
 * enter at the first free slot and leave only when `Clear` empties both arrays, so the filled
 * slots run from 0 to count - 1 without a gap; the searches rely on that. When no record suits, a
 * chooser adds a fallback to the same array, so choosing can raise the count.
 */
#include "VandrelPayloadTables.h"

#include "net/ZLogger.h"

namespace {

// Takes the record over even on failure: with every slot filled it is destroyed on return.
template <typename Record>
int addFirstFree(std::unique_ptr<Record> (&slots)[VandrelPayloadTables::kSlots],
                 std::unique_ptr<Record> record) {
    for (auto& slot : slots) {
        if (slot == nullptr) {
            slot = std::move(record);
            return 1;
        }
    }
    return 0;
}

template <typename Record>
int countFilled(const std::unique_ptr<Record> (&slots)[VandrelPayloadTables::kSlots]) {
    int count = 0;
    for (const auto& slot : slots) {
        count += slot != nullptr ? 1 : 0;
    }
    return count;
}

}  // namespace

VandrelPayloadTables::VandrelPayloadTables(ZConnection* connection) : connection_(connection) {}

int VandrelPayloadTables::AddPayload(std::unique_ptr<VandrelPayload> payload) {
    // Null is refused here, since storing it would return 1 and leave the slot free.
    return payload != nullptr ? addFirstFree(his_caps_, std::move(payload)) : 0;
}

int VandrelPayloadTables::AddVideoPayload(std::unique_ptr<VandrelVideoPayload> payload) {
    return payload != nullptr ? addFirstFree(his_video_caps_, std::move(payload)) : 0;
}

// Pointers handed out earlier dangle after this, so their users must have stopped, as
// `VandrelSession::Rewind` makes sure by destroying its media first.
void VandrelPayloadTables::Clear() {
    for (auto& slot : his_caps_) {
        slot.reset();
    }
    for (auto& slot : his_video_caps_) {
        slot.reset();
    }
}

int VandrelPayloadTables::CountPayloads() const {
    return countFilled(his_caps_);
}

int VandrelPayloadTables::CountVideoPayloads() const {
    return countFilled(his_video_caps_);
}

VandrelPayload* VandrelPayloadTables::HisCap(int index) const {
    return index >= 0 && index < kSlots ? his_caps_[index].get() : nullptr;
}

VandrelVideoPayload* VandrelPayloadTables::HisVideoCap(int index) const {
    return index >= 0 && index < kSlots ? his_video_caps_[index].get() : nullptr;
}

// The first of slots [0, count) with that name and, when given, that bitrate text.
VandrelPayload* VandrelPayloadTables::firstNamed(int count, const char* name, const char* bitrate) const {
    for (int i = 0; i < count; ++i) {
        const VandrelPayload* payload = his_caps_[i].get();
        if (payload != nullptr && payload->name.EqualsNoCase(name) &&
            (bitrate == nullptr || payload->bitrate.EqualsNoCase(bitrate))) {
            return his_caps_[i].get();
        }
    }
    return nullptr;
}

VandrelPayload* VandrelPayloadTables::FindBestCodec(const ZString& prefCodec) {
    const int count = CountPayloads();
    ZLog(connection_, "FindBestCodec()  total capabilities = %d, pref_codec = %s\n", count,
         prefCodec.c_str());
    // A wish the peer does not offer falls through to the general order below. So does a speex
    // under id 97, which may still be picked there by its bitrate.
    if (prefCodec.length >= 2) {
        for (int i = 0; i < count; ++i) {
            const VandrelPayload* payload = his_caps_[i].get();
            ZLog(connection_, "FindBestCodec() i = %d, his_caps[i]->name = %s\n", i, payload->name.c_str());
            // The engine offers speex as 98 and takes a wanted speex only under that id.
            if (payload->name.EqualsNoCase(prefCodec.c_str()) &&
                !(payload->name.EqualsNoCase("speex") && !payload->id.EqualsNoCase("98"))) {
                return his_caps_[i].get();
            }
        }
    }
    ZLog(connection_, "FindBestCodec() more selection...\n");
    static const char* const speexRates[] = {"2150", "3950", "5950", "8000", "11000"};
    // Rates are compared as text, so a speex with another rate text is not picked. Offers of speex
    // 11000, speex 5950 and PCMU give speex 5950, found on the third rate.
    for (const char* rate : speexRates) {
        if (VandrelPayload* found = firstNamed(count, "speex", rate)) {
            return found;
        }
    }
    for (const char* name : {"PCMU", "PCMX"}) {
        if (VandrelPayload* found = firstNamed(count, name, nullptr)) {
            return found;
        }
    }
    ZLog(connection_, "FindBestCodec()  Weird problem, no codecs found! Fallback to PCMU\n");
    const ZString id("0");
    const ZString name("PCMU");
    const ZString bitrate("8000");
    auto fallback = std::make_unique<VandrelPayload>(&id, &name, &bitrate);
    // Taken before the move. When 15 unsuitable entries fill the table, AddPayload has freed the
    // record and null is returned in place of a dangling pointer.
    VandrelPayload* kept = fallback.get();
    return AddPayload(std::move(fallback)) != 0 ? kept : nullptr;
}

VandrelVideoPayload* VandrelPayloadTables::FindBestVideoCodec() {
    const int count = CountVideoPayloads();
    ZLog(connection_, "FindBestVideoCodec()  total capabilities = %d\n", count);
    // The name is the outer loop, so preference beats the peer's order: H264 in slot 0 and H263 in
    // slot 1 give H263.
    for (const char* name : {"H263", "H264"}) {
        for (int i = 0; i < count; ++i) {
            if (his_video_caps_[i] != nullptr && his_video_caps_[i]->name.EqualsNoCase(name)) {
                return his_video_caps_[i].get();
            }
        }
    }
    ZLog(connection_, "FindBestCodec()  Weird problem, no video codecs found! Fallback to H.263\n");
    const ZString id("0");
    const ZString name("H263");
    const ZString width("176");
    const ZString height("144");
    const ZString framerate("15");
    auto fallback = std::make_unique<VandrelVideoPayload>(&id, &name, &width, &height, &framerate);
    VandrelVideoPayload* kept = fallback.get();
    return AddVideoPayload(std::move(fallback)) != 0 ? kept : nullptr;
}
