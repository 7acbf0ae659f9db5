/*
 * Opens one blocking stream on a PulseAudio server and moves whole blocks through it, calling
 * PulseAudio through the table from pulseAudioLibrary(). Open also describes the server over a
 * second, short-lived connection, whether or not the stream could be made. Stream failures come
 * back as minus PulseAudio's codes, which ErrorText turns into words. Abort only sets an atomic
 * flag: Open, Write and Read test it on entry, and the two transfers test it again after the
 * server call.
 */
#include "PulseAudioDevice.h"

#include "PulseAudioLibrary.h"

#include <pulse/error.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace {

constexpr const char* kApplicationName = "Quorvalen";
constexpr auto kQueryTimeout = std::chrono::seconds(2);

// Lives on the stack of describeServer and reaches the callback as userdata, so no request may
// outlive that call.
struct ServerQuery {
    bool done = false;
    std::string description;
    AudioDirection direction;
};

// Runs inside mainloopDispatch, on the thread that called Open. A null info still sets done, so
// the wait ends at once with an empty description.
void onServerInfo(pa_context* context, const pa_server_info* info, void* userdata) {
    auto* query = static_cast<ServerQuery*>(userdata);
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    if (info != nullptr) {
        const bool playback = query->direction == AudioDirection::Playback;
        const char* device = playback ? info->default_sink_name : info->default_source_name;
        const char* server = pa->contextGetServer(context);
        // Each name may be null and needs a replacement, since a std::string cannot be built from
        // a null pointer.
        query->description = std::string(info->server_name != nullptr ? info->server_name : "PulseAudio") +
                             " " + (info->server_version != nullptr ? info->server_version : "") + " at " +
                             (server != nullptr ? server : "the default server") +
                             (playback ? ", sink " : ", source ") + (device != nullptr ? device : "(none)");
    }
    query->done = true;
}

// Asks the server which sink and source are its defaults, for the log: the simple API does not say which
// device it opened. Bounded in time; an unanswered query leaves a plain description.
std::string describeServer(const std::string& server, AudioDirection direction) {
    ServerQuery query{false, {}, direction};
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    pa_mainloop* loop = pa->mainloopNew();
    if (loop == nullptr) {
        return {};
    }
    pa_context* context = pa->contextNew(pa->mainloopGetApi(loop), kApplicationName);
    // A null server leaves the choice to libpulse, and the flag keeps a mere query from starting a
    // server.
    if (context != nullptr && pa->contextConnect(context, server.empty() ? nullptr : server.c_str(),
                                                 PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + kQueryTimeout;
        pa_operation* operation = nullptr;
        while (!query.done && std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa->contextGetState(context);
            // A failed or closed connection ends the wait here instead of at the deadline.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            // The request can go out only once the context is ready; the pointer keeps a pending
            // one from being sent again.
            if (state == PA_CONTEXT_READY && operation == nullptr) {
                operation = pa->contextGetServerInfo(context, &onServerInfo, &query);
            }
            // The timeout is in microseconds, so a turn waits at most 0.1 s and the deadline is
            // checked even while the server is silent.
            if (pa->mainloopPrepare(loop, 100000) < 0 || pa->mainloopPoll(loop) < 0 ||
                pa->mainloopDispatch(loop) < 0) {
                break;
            }
        }
        if (operation != nullptr) {
            // Cancelling keeps a late answer from writing into query after this function has
            // returned.
            pa->operationCancel(operation);
            pa->operationUnref(operation);
        }
        pa->contextDisconnect(context);
    }
    if (context != nullptr) {
        pa->contextUnref(context);
    }
    pa->mainloopFree(loop);
    return query.description;
}

}  // namespace

PulseAudioDevice::PulseAudioDevice(AudioDirection direction, std::string server)
    : direction_(direction), server_(std::move(server)) {}

PulseAudioDevice::~PulseAudioDevice() {
    Close();
}

int PulseAudioDevice::Open(const AudioFormat& format) {
    if (!format.IsValid()) {
        return -EINVAL;
    }
    // The flag is never cleared, so a device once aborted cannot be opened again.
    if (aborted_) {
        return kAborted;
    }
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    if (pa == nullptr) {
        description_ = "PulseAudio (its client library cannot be loaded)";
        return -PA_ERR_NOTSUPPORTED;
    }
    format_ = format;
    const bool playback = direction_ == AudioDirection::Playback;
    pa_sample_spec spec{};
    spec.format = PA_SAMPLE_S16LE;
    spec.rate = static_cast<uint32_t>(format.sampleRate);
    spec.channels = static_cast<uint8_t>(format.channels);
    const auto block = static_cast<uint32_t>(format.blockBytes);
    // The value -1, as the largest uint32_t, leaves a field to the server. With blocks of 320
    // bytes, playback asks for a target of 960 and refills of at least 320, and capture for
    // fragments of 320.
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = playback ? 3 * block : static_cast<uint32_t>(-1);
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = playback ? block : static_cast<uint32_t>(-1);
    attributes.fragsize = playback ? static_cast<uint32_t>(-1) : block;
    int error = 0;
    stream_ = pa->simpleNew(server_.empty() ? nullptr : server_.c_str(), kApplicationName,
                            playback ? PA_STREAM_PLAYBACK : PA_STREAM_RECORD, nullptr,
                            playback ? "Call playback" : "Call capture", &spec, nullptr, &attributes, &error);
    // Asked after a failed simpleNew too, as the answer helps to explain the failure. A silent
    // server can make Open about two seconds longer.
    description_ = describeServer(server_, direction_);
    if (stream_ == nullptr) {
        // Which server was tried, for the user to be told: a server that does not answer cannot say more.
        if (description_.empty()) {
            // A server given to the constructor wins over PULSE_SERVER, and an empty variable
            // counts as unset.
            const char* fromEnvironment = std::getenv("PULSE_SERVER");
            const std::string server = !server_.empty() ? server_
                                       : fromEnvironment != nullptr && *fromEnvironment != '\0'
                                           ? std::string(fromEnvironment)
                                           : std::string("the default server");
            description_ = "PulseAudio at " + server + (playback ? ", default sink" : ", default source");
        }
        // The result must not be 0 even when no code was set, because 0 means open.
        return -(error != 0 ? error : PA_ERR_UNKNOWN);
    }
    if (description_.empty()) {
        description_ = std::string("PulseAudio, default ") + (playback ? "sink" : "source");
    }
    return 0;
}

std::string PulseAudioDevice::ErrorText(int error) const {
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    // There is no strError to ask here; the fixed words match the PA_ERR_NOTSUPPORTED that Open
    // returns without the library.
    if (pa == nullptr) {
        return error == kAborted ? AudioDevice::ErrorText(error) : std::string("not supported");
    }
    // kAborted is not one of PulseAudio's codes, so it must not reach strError.
    if (error == kAborted) {
        return AudioDevice::ErrorText(error);
    }
    const char* text = pa->strError(-error);
    return text != nullptr ? std::string(text) : AudioDevice::ErrorText(error);
}

int PulseAudioDevice::Write(const void* block, int bytes) {
    if (aborted_) {
        return kAborted;
    }
    if (stream_ == nullptr || direction_ != AudioDirection::Playback || bytes != format_.blockBytes) {
        return -PA_ERR_INVALID;
    }
    int error = 0;
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    if (pa->simpleWrite(stream_, block, static_cast<size_t>(bytes), &error) < 0) {
        return -(error != 0 ? error : PA_ERR_UNKNOWN);
    }
    // An abort during the blocking call shows only here: the server has taken the block, yet the
    // caller gets kAborted.
    return aborted_ ? kAborted : 0;
}

int PulseAudioDevice::Read(void* block, int bytes) {
    if (aborted_) {
        return kAborted;
    }
    if (stream_ == nullptr || direction_ != AudioDirection::Capture || bytes != format_.blockBytes) {
        return -PA_ERR_INVALID;
    }
    int error = 0;
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    if (pa->simpleRead(stream_, block, static_cast<size_t>(bytes), &error) < 0) {
        return -(error != 0 ? error : PA_ERR_UNKNOWN);
    }
    // After an abort the block may be filled, but the caller is told kAborted instead of a byte
    // count.
    return aborted_ ? kAborted : bytes;
}

void PulseAudioDevice::Close() {
    // Lets the destructor run after an explicit Close, and after an Open that made no stream.
    if (stream_ == nullptr) {
        return;
    }
    // A stream exists only once the library was loaded.
    const PulseAudioLibrary* pa = pulseAudioLibrary();
    if (direction_ == AudioDirection::Playback) {
        // Drops what is still queued at the server, so the last blocks written may not be heard.
        pa->simpleFlush(stream_, nullptr);
    }
    // No Write or Read may still be using the stream at this point, since its memory goes away.
    pa->simpleFree(stream_);
    stream_ = nullptr;
}
