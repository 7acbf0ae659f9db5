// A shared object with the engine's entry point that makes no engine, as a plug-in whose engine cannot be
// made on this machine might.
#include "media/plugin/CallMediaPlugin.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) CallMediaEngine* quorvalen_make_call_media_2(
    const CallMediaSetup&) {
    return nullptr;
}

static_assert(std::is_same_v<decltype(quorvalen_make_call_media_2), MakeCallMediaEngine>);
