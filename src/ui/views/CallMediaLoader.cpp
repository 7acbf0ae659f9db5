#include "ui/views/CallMediaLoader.h"

#include "base/ProgramInfo.h"
#include "call/NullVandrelMedia.h"
#include "ui/views/CheckedPluginLoad.h"
#include "ui/views/PluginFileCheck.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

namespace quorvalen {

namespace {

/// The media of a session made while the engine cannot be loaded: nothing starts, so the session ends the
/// call once it is answered, as for media that could not start.
class UnloadedMedia final : public NullVandrelMedia {
public:
    bool StartAudio(const VandrelPayload&) override { return false; }
    bool StartVideo(const VandrelVideoPayload&) override { return false; }
};

}  // namespace

CallMediaLoader::CallMediaLoader(std::string path, CallMediaSetup setup)
    : path_(std::move(path)), setup_(std::move(setup)) {}

CallMediaLoader::~CallMediaLoader() = default;

std::unique_ptr<VandrelMedia> CallMediaLoader::CreateMedia(VandrelSession& session) {
    if (VandrelMediaFactory* factory = engineFactory()) {
        return factory->CreateMedia(session);
    }
    return std::make_unique<UnloadedMedia>();
}

VandrelMediaFactory* CallMediaLoader::engineFactory() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (engine_ != nullptr) {
        return &engine_->Factory();
    }
    // Loading the file runs its code, its constructors before any entry point can be looked up: whatever can
    // be told without loading it (an absolute path, a file and folders no one else may change, a shared
    // object for this machine defining the entry point) is checked first, and the file checked is the one
    // loaded.
    const CheckedPluginFile file(path_, kCallMediaEntryPoint);
    if (!file.refusal().empty()) {
        failure_ = file.refusal();
        std::fprintf(stderr, "Quorvalen: cannot load the call's media engine, so the call has no media: %s\n",
                     failure_.c_str());
        return nullptr;
    }
    // Loaded for good: the engine's threads and the objects it made may run code of the plug-in until the
    // process ends.
    void* plugin = loadCheckedPlugin(file, failure_);
    void* entry = plugin != nullptr ? dlsym(plugin, kCallMediaEntryPoint) : nullptr;
    if (entry == nullptr) {
        if (plugin != nullptr) {
            const char* reason = dlerror();
            failure_ = reason != nullptr ? reason : "the plug-in has no entry point";
            dlclose(plugin);
        }
        std::fprintf(stderr, "Quorvalen: cannot load the call's media engine %s, so the call has no media: %s\n",
                     path_.c_str(), failure_.c_str());
        return nullptr;
    }
    engine_.reset(reinterpret_cast<MakeCallMediaEngine*>(entry)(setup_));
    if (engine_ == nullptr) {
        // The entry point ran, so the plug-in stays loaded; the next session calls it again.
        failure_ = "its entry point made no engine";
        std::fprintf(stderr, "Quorvalen: cannot load the call's media engine %s, so the call has no media: %s\n",
                     path_.c_str(), failure_.c_str());
        return nullptr;
    }
    failure_.clear();
    return &engine_->Factory();
}

bool CallMediaLoader::load() {
    return engineFactory() != nullptr;
}

bool CallMediaLoader::loaded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return engine_ != nullptr;
}

std::string CallMediaLoader::failure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return failure_;
}

std::string CallMediaLoader::pluginPath() {
    if (const char* chosen = std::getenv("QUORVALEN_MEDIA_PLUGIN"); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    const std::string program = moduleFilePath().toUtf8();
    const size_t folderEnd = program.rfind('/');
    return folderEnd == std::string::npos ? std::string() : program.substr(0, folderEnd + 1) + kCallMediaPluginFile;
}

}  // namespace quorvalen
