#pragma once

namespace quorvalen {

/// The program's event sounds (the WAVE resources: 309 an incoming call, 310 a chat message, 311 the ringing
/// tone of a call placed).
///
/// Thread: UI thread. Ownership: the controller borrows it.
class EventSounds {
public:
    /// The chat message sound.
    static constexpr int kMessageSound = 310;
    static constexpr int kIncomingCallSound = 309;
    static constexpr int kRingingSound = 311;

    virtual ~EventSounds() = default;
    /// Starts the sound and returns at once. While another sound still plays, that one goes on and this one
    /// is skipped (false); false too when the sound cannot be played.
    virtual bool playIfIdle(int soundId) = 0;
    /// Stops whatever plays and plays this sound over and over until `stopAll`; false when it cannot be
    /// played.
    virtual bool playLoop(int soundId) = 0;
    /// Stops the sound that plays, looped or not; nothing when none does.
    virtual void stopAll() = 0;
};

}  // namespace quorvalen
