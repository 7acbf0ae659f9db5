/*
 * Loads the two PulseAudio client libraries at run time and fills a table of function pointers
 * from them. The first pulseAudioLibrary() call does the work and later calls return the same
 * result, where null means PulseAudio cannot be used.
 */
#include "PulseAudioLibrary.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace {

/// The libraries' names with their ABI version, as the run-time package installs them.
constexpr const char* kPulse = "libpulse.so.0";
constexpr const char* kPulseSimple = "libpulse-simple.so.0";

// Casts the symbol to the type of the field passed in, so that field's signature must match the
// library's function.
template <typename Function>
bool resolve(void* handle, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) {
        std::fprintf(stderr, "Quorvalen: PulseAudio lacks %s\n", name);
    }
    return function != nullptr;
}

PulseAudioLibrary* load() {
    void* pulse = dlopen(kPulse, RTLD_NOW | RTLD_LOCAL);
    // Not tried when libpulse failed, so dlerror() below still tells of the first failure.
    void* simple = pulse != nullptr ? dlopen(kPulseSimple, RTLD_NOW | RTLD_LOCAL) : nullptr;
    if (simple == nullptr) {
        std::fprintf(stderr, "Quorvalen: cannot load PulseAudio: %s\n", dlerror());
        return nullptr;
    }
    // Static because its address is returned. The library handles stay open, as the table points
    // into both.
    static PulseAudioLibrary library;
    PulseAudioLibrary& l = library;
    // The chain stops at the first missing symbol, so one name is reported and a partly filled
    // table is not handed out.
    const bool found =
        resolve(pulse, "pa_mainloop_new", l.mainloopNew) &&
        resolve(pulse, "pa_mainloop_get_api", l.mainloopGetApi) &&
        resolve(pulse, "pa_mainloop_prepare", l.mainloopPrepare) &&
        resolve(pulse, "pa_mainloop_poll", l.mainloopPoll) &&
        resolve(pulse, "pa_mainloop_dispatch", l.mainloopDispatch) &&
        resolve(pulse, "pa_mainloop_free", l.mainloopFree) &&
        resolve(pulse, "pa_context_new", l.contextNew) &&
        resolve(pulse, "pa_context_connect", l.contextConnect) &&
        resolve(pulse, "pa_context_get_state", l.contextGetState) &&
        resolve(pulse, "pa_context_get_server_info", l.contextGetServerInfo) &&
        resolve(pulse, "pa_context_get_server", l.contextGetServer) &&
        resolve(pulse, "pa_context_disconnect", l.contextDisconnect) &&
        resolve(pulse, "pa_context_unref", l.contextUnref) &&
        resolve(pulse, "pa_operation_cancel", l.operationCancel) &&
        resolve(pulse, "pa_operation_unref", l.operationUnref) &&
        resolve(simple, "pa_simple_new", l.simpleNew) && resolve(simple, "pa_simple_write", l.simpleWrite) &&
        resolve(simple, "pa_simple_read", l.simpleRead) &&
        resolve(simple, "pa_simple_flush", l.simpleFlush) &&
        resolve(simple, "pa_simple_free", l.simpleFree) && resolve(pulse, "pa_strerror", l.strError);
    return found ? &library : nullptr;
}

}  // namespace

const PulseAudioLibrary* pulseAudioLibrary() {
    static std::once_flag once;
    static const PulseAudioLibrary* library = nullptr;
    // Threads that arrive during the first load wait for it. A failure is kept as well: null stays
    // null, and loading is not tried again.
    std::call_once(once, [] { library = load(); });
    return library;
}
