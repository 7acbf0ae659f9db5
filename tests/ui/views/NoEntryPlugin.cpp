// A shared object that is not the call's media engine: it lacks the engine's entry point, as a plug-in of
// another version would.
extern "C" __attribute__((visibility("default"))) int quorvalen_make_call_media_0() {
    return 0;
}
