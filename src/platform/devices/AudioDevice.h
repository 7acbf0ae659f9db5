#pragma once

#include "AudioFormat.h"

#include <string>

/// Which way a stream carries sound.
enum class AudioDirection { Playback, Capture };

/// One PCM stream of a sound device, in one direction: opened with a format, then written (playback) or
/// read (capture) one block at a time, then closed.
///
/// Threads: one thread opens, reads or writes, and closes it; `Abort` may come from any other thread at
/// any time while the device exists. A device is used for one stream only; it is not reopened.
///
/// Errors: results are 0 (or a byte count) on success and negative on failure: minus a system error code
/// for file devices, minus a PulseAudio error code for PulseAudio, `kAborted` once `Abort` was called.
class AudioDevice {
public:
    /// The result of every call that comes after `Abort`.
    static constexpr int kAborted = -10000;

    virtual ~AudioDevice() = default;

    virtual AudioDirection Direction() const = 0;

    /// Opens the stream; 0 or a negative error code. May block while a sound server is reached.
    virtual int Open(const AudioFormat& format) = 0;
    /// Playback: hands one block of the format's size over, blocking about one block's time while the
    /// device is full. 0 or a negative error code.
    virtual int Write(const void* block, int bytes) = 0;
    /// Capture: waits for one block of the format's size and copies it to block. The byte count read
    /// (the block size) or a negative error code.
    virtual int Read(void* block, int bytes) = 0;
    /// Stops the stream (playback not heard yet is dropped) and frees it. Harmless when not open.
    virtual void Close() = 0;

    /// Any thread: a Write or Read waiting for the device returns `kAborted` as soon as the device lets it
    /// (file and null devices at once, PulseAudio when its call returns, within about one block), and
    /// every later call returns it at once.
    virtual void Abort() = 0;

    /// What the log names after a successful Open: the server and the device in use. After a failed Open,
    /// the device that was tried, as far as it is known, so that a user can be told which one failed.
    virtual std::string Description() const = 0;

    /// The words for a negative result of this device ("No such file or directory"); system error codes
    /// unless the device says otherwise.
    virtual std::string ErrorText(int error) const;
};
