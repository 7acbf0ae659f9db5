#pragma once

namespace quorvalen {

/// The program's event sounds (the WAVE resources: 310 a chat message).
///
/// Thread: UI thread. Ownership: the controller borrows it.
class EventSounds {
public:
    /// The chat message sound.
    static constexpr int kMessageSound = 310;

    virtual ~EventSounds() = default;
    /// Starts the sound and returns at once. While another sound still plays, that one goes on and this one
    /// is skipped (false); false too when the sound cannot be played.
    virtual bool playIfIdle(int soundId) = 0;
};

}  // namespace quorvalen
