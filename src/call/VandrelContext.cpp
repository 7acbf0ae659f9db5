/*
 * Holds the engine-wide settings that sessions read, with built-in fallbacks for the clock, media
 * factory and key. Passing null to the matching setter restores the fallback, so the references
 * handed out by Clock and MediaFactory always have an object behind them.
 */
#include "VandrelContext.h"

#include "NullVandrelMediaFactory.h"

#include <cstring>

// Both ends of a call derive their media contexts from this key; a deployment overrides it by its setting.
const uint8_t VandrelContext::kDefaultMediaKey[16] = {0x51, 0x75, 0x6F, 0x72, 0x76, 0x61, 0x6C, 0x65,
                                                      0x6E, 0x2D, 0x6D, 0x65, 0x64, 0x69, 0x61, 0x21};

// The raw pointers are taken from the owning members, which must therefore stay declared before
// them in the class.
VandrelContext::VandrelContext(ZConnection* connection)
    : connection_(connection),
      ownClock_(std::make_unique<ZTimeClock>()),
      clock_(ownClock_.get()),
      ownMediaFactory_(std::make_unique<NullVandrelMediaFactory>()),
      mediaFactory_(ownMediaFactory_.get()) {
    std::memcpy(mediaKey_, kDefaultMediaKey, sizeof mediaKey_);
}

VandrelContext::~VandrelContext() = default;

bool VandrelContext::AllowLoopbackPeers() const {
    return bindAddress_.rfind("127.", 0) == 0;
}

std::vector<std::string> VandrelContext::LocalAddresses() const {
    return addressSource_ ? addressSource_() : std::vector<std::string>{};
}

void VandrelContext::SetClock(VandrelClock* clock) {
    clock_ = clock != nullptr ? clock : ownClock_.get();
}

void VandrelContext::SetCallOptions(const VandrelCallOptions& options) {
    scrambling_ = options.StunScramblingMode;
    encryption_ = options.MediaEncryptionMode;
    silence_ = options.SilenceMode;
}

VandrelCallOptions VandrelContext::CallOptions() const {
    return VandrelCallOptions{scrambling_.load(), encryption_.load(), silence_.load()};
}

void VandrelContext::SetMediaKey(const uint8_t* key) {
    // Reads exactly 16 bytes from a non-null key.
    std::memcpy(mediaKey_, key != nullptr ? key : kDefaultMediaKey, sizeof mediaKey_);
}

void VandrelContext::SetMediaFactory(VandrelMediaFactory* factory) {
    mediaFactory_ = factory != nullptr ? factory : ownMediaFactory_.get();
}
