#pragma once

#include "VandrelCallOptions.h"
#include "VandrelClock.h"

#include "base/ZString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioDeviceFactory;
class VandrelMediaFactory;
class ZConnection;

/// What one call engine keeps for all its sessions: the network context, where its media sockets bind and
/// which addresses it announces, its clock and time limits, the mode switches the controller sets, the media
/// key and the factories of the media and the audio devices. Two engines in one process (two tests ends, on
/// two loopback addresses) each have their own; only the relays' scrambling constant is process-wide.
///
/// Ownership: the context owns nothing it is given (connection, clock, factories); they outlive it and
/// every session made on it. Without a clock it uses its own `ZTimeClock`; without a media factory, a
/// `NullVandrelMediaFactory` (signalling only).
/// Threads: the settings are made before the first session and then only read; the mode switches and the
/// network object are atomics the UI thread writes while sessions read them.
class VandrelContext {
public:
    /// The media key when the application passes none.
    static const uint8_t kDefaultMediaKey[16];

    explicit VandrelContext(ZConnection* connection);
    ~VandrelContext();
    VandrelContext(const VandrelContext&) = delete;
    VandrelContext& operator=(const VandrelContext&) = delete;

    ZConnection* Connection() const { return connection_.load(); }
    /// The network object the sessions made from now on take (the program makes it after the engine, at
    /// the first sign-in); sessions already made keep theirs.
    void SetConnection(ZConnection* connection) { connection_.store(connection); }

    /// Whether this engine's STUN and relay servers are spoken to scrambled: yes for the service's relays
    /// (the default), no for a classic STUN server.
    bool ScrambledServers() const { return scrambledServers_; }
    void SetScrambledServers(bool on) { scrambledServers_ = on; }

    /// The address the media sockets bind to (dotted quad, default "0.0.0.0").
    const std::string& BindAddress() const { return bindAddress_; }
    void SetBindAddress(const std::string& address) { bindAddress_ = address; }
    /// Loopback peer candidates are sent to only when the engine itself is bound to loopback.
    bool AllowLoopbackPeers() const;

    /// The machine's addresses announced as local candidates. Default: the socket's interface list.
    using AddressSource = std::function<std::vector<std::string>()>;
    void SetAddressSource(AddressSource source) { addressSource_ = std::move(source); }
    /// True when a source was given; otherwise sessions take the socket's interface list.
    bool HasAddressSource() const { return static_cast<bool>(addressSource_); }
    std::vector<std::string> LocalAddresses() const;

    /// How long a call may ring before the engine ends it as not answered (from the moment its session is
    /// made, on both ends), and how long an accepted call may go without an answer to its checks before it
    /// ends for its transport; engine microseconds. A minute and half a minute unless set (tests that sit
    /// through them shorten them).
    static constexpr uint64_t kDefaultRingLimit = 60000000;
    static constexpr uint64_t kDefaultSilenceLimit = 30000000;
    uint64_t RingLimit() const { return ringLimit_; }
    void SetRingLimit(uint64_t microseconds) { ringLimit_ = microseconds; }
    uint64_t SilenceLimit() const { return silenceLimit_; }
    void SetSilenceLimit(uint64_t microseconds) { silenceLimit_ = microseconds; }

    VandrelClock& Clock() const { return *clock_; }
    void SetClock(VandrelClock* clock);

    /// The modes a new call starts with (set by the controller before each call).
    void SetCallOptions(const VandrelCallOptions& options);
    VandrelCallOptions CallOptions() const;

    const uint8_t* MediaKey() const { return mediaKey_; }
    void SetMediaKey(const uint8_t* key);

    VandrelMediaFactory& MediaFactory() const { return *mediaFactory_; }
    void SetMediaFactory(VandrelMediaFactory* factory);
    /// The playback and capture devices' factory (`AudioDeviceFactory` of the devices library) that the
    /// media hands its wave-device threads; null gives those threads an audio error, which ends the call
    /// with reason 13 or 14. The call library only passes it on.
    AudioDeviceFactory* DeviceFactory() const { return deviceFactory_; }
    void SetDeviceFactory(AudioDeviceFactory* factory) { deviceFactory_ = factory; }

private:
    std::atomic<ZConnection*> connection_;
    bool scrambledServers_ = true;
    std::string bindAddress_ = "0.0.0.0";
    AddressSource addressSource_;
    uint64_t ringLimit_ = kDefaultRingLimit;
    uint64_t silenceLimit_ = kDefaultSilenceLimit;
    std::unique_ptr<VandrelClock> ownClock_;
    VandrelClock* clock_;
    std::atomic<int> scrambling_{2};
    std::atomic<int> encryption_{2};
    std::atomic<int> silence_{0};
    uint8_t mediaKey_[16];
    std::unique_ptr<VandrelMediaFactory> ownMediaFactory_;
    VandrelMediaFactory* mediaFactory_;
    AudioDeviceFactory* deviceFactory_ = nullptr;
};
