#pragma once

/// The per-call mode switches: scrambling of the media datagrams, media encryption and silence
/// suppression. The controller sets the engine's values before each call; a session takes a copy when it
/// is made and again when the local user accepts, and only its peer's stanzas lower them afterwards.
struct VandrelCallOptions {
    int StunScramblingMode = 2;
    int MediaEncryptionMode = 2;
    int SilenceMode = 0;
};
