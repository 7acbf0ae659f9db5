// The program's loader of the call's media engine plug-in: where it looks, what it refuses with which
// reason, that the file it loads is the one it checked, and that it tries again until a plug-in is in place.
#include "support/TestSupport.h"

#include "call/RecordingCallback.h"
#include "call/VandrelContext.h"
#include "call/VandrelReleaseReason.h"
#include "call/VandrelSession.h"
#include "net/ZConnection.h"
#include "ui/views/CallMediaLoader.h"
#include "ui/views/CheckedPluginLoad.h"
#include "ui/views/PluginFileCheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#ifndef MEDIA_PLUGIN
#error "MEDIA_PLUGIN must name the call's media plug-in"
#endif
#ifndef NO_ENTRY_PLUGIN
#error "NO_ENTRY_PLUGIN must name a shared object without the entry point"
#endif
#ifndef CONSTRUCTOR_PLUGIN
#error "CONSTRUCTOR_PLUGIN must name a shared object whose constructor leaves a mark"
#endif
#ifndef NULL_ENGINE_PLUGIN
#error "NULL_ENGINE_PLUGIN must name a shared object whose entry point makes no engine"
#endif

namespace {

using quorvalen::CallMediaLoader;

CallMediaSetup patternSetup() {
    CallMediaSetup setup;
    setup.patternCamera = true;
    return setup;
}

/// The device and inode of the file at path (0 inode when there is none).
struct stat fileId(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info;
}

/// Whether this process maps the file `file` describes, by device and inode as /proc/self/maps lists them.
bool mapped(const struct stat& file) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, access, offset, device;
        unsigned long inode = 0;
        fields >> range >> access >> offset >> device >> inode;
        unsigned int deviceMajor = 0, deviceMinor = 0;
        if (std::sscanf(device.c_str(), "%x:%x", &deviceMajor, &deviceMinor) == 2 && inode == file.st_ino &&
            deviceMajor == major(file.st_dev) && deviceMinor == minor(file.st_dev)) {
            return true;
        }
    }
    return false;
}

TEST(CallMediaLoaderTest, ThePluginIsLookedForBesideTheProgramUnlessOneIsNamed) {
    {
        testsupport::ScopedEnv none("QUORVALEN_MEDIA_PLUGIN", nullptr);
        const std::string beside =
            (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "quorvalen-media.so").string();
        EXPECT_EQ(CallMediaLoader::pluginPath(), beside);
    }
    testsupport::ScopedEnv named("QUORVALEN_MEDIA_PLUGIN", "/opt/elsewhere/media.so");
    EXPECT_EQ(CallMediaLoader::pluginPath(), "/opt/elsewhere/media.so");
}

// Whatever is not the engine is refused with a reason and loads nothing; nothing of it is called.
TEST(CallMediaLoaderTest, WhatIsNotTheEngineIsRefusedWithItsReason) {
    testsupport::TempDir dir;
    const std::string text = dir.file("text.so");
    ASSERT_TRUE(testsupport::writeFile(text, "not a shared object"));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.file("missing.so"), "No such file"},
        {text, "text.so"},
        {NO_ENTRY_PLUGIN, kCallMediaEntryPoint},
        // A bare name would be searched for on the library path; an empty one would be the program itself.
        {"quorvalen-media.so", "no folder"},
        {"", "no folder"},
    };
    for (const auto& [path, reason] : cases) {
        CallMediaLoader loader(path, patternSetup());
        EXPECT_FALSE(loader.load()) << path;
        EXPECT_FALSE(loader.loaded()) << path;
        EXPECT_NE(loader.failure().find(reason), std::string::npos) << path << ": " << loader.failure();
    }
}

// A file that is not the engine, or that others could have changed, is refused before any of its code runs.
TEST(CallMediaLoaderTest, NothingOfARefusedFileRunsAndOnlyAnAbsolutePathIsTaken) {
    testsupport::TempDir dir;
    const std::string mark = dir.file("constructor-ran");
    testsupport::ScopedEnv markPath("CONSTRUCTOR_PLUGIN_MARK", mark.c_str());
    // The real engine, copied where others may write: to the file itself, or to its folder.
    const std::string open = dir.file("open.so");
    std::filesystem::copy_file(MEDIA_PLUGIN, open);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    std::filesystem::create_directory(dir.file("shared"));
    ASSERT_EQ(chmod(dir.file("shared").c_str(), 0777), 0);
    std::filesystem::copy_file(MEDIA_PLUGIN, dir.file("shared/quorvalen-media.so"));
    // The engine cut short: its header points past the end.
    const std::string cut = dir.file("cut.so");
    ASSERT_TRUE(testsupport::writeFile(cut, testsupport::readFile(MEDIA_PLUGIN).substr(0, 4096)));
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {CONSTRUCTOR_PLUGIN, std::string("does not define ") + kCallMediaEntryPoint},
        {open, "may be changed by other users"},
        {dir.file("shared/quorvalen-media.so"), "folder of"},
        {dir.path(), "not a regular file"},
        {cut, "damaged"},
    };
    for (const auto& [path, reason] : cases) {
        CallMediaLoader loader(path, patternSetup());
        EXPECT_FALSE(loader.load()) << path;
        EXPECT_NE(loader.failure().find(reason), std::string::npos) << path << ": " << loader.failure();
    }
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the constructor ran";

    // A relative path from the environment is not looked for in the current folder, even where the engine is.
    std::filesystem::copy_file(MEDIA_PLUGIN, dir.file("quorvalen-media.so"));
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    testsupport::ScopedEnv relative("QUORVALEN_MEDIA_PLUGIN", "./quorvalen-media.so");
    CallMediaLoader loader(CallMediaLoader::pluginPath(), patternSetup());
    const bool loaded = loader.load();
    std::filesystem::current_path(before);
    EXPECT_FALSE(loaded);
    EXPECT_NE(loader.failure().find("only an absolute path"), std::string::npos) << loader.failure();
}

// Whoever may write to any folder on the way to the plug-in may put another folder in place of the one below
// it, so every folder up to the root is held to the rule of the file's own; above it, a sticky folder of this
// user's or root's (as /tmp is) also passes, since others may add to it but not replace what is not theirs.
TEST(CallMediaLoaderTest, EveryFolderAboveThePluginIsCheckedUpToTheRoot) {
    testsupport::TempDir dir;
    const struct {
        mode_t top;  ///< two folders above the plug-in's own
        mode_t own;
        const char* refusal;  ///< nullptr: it loads
    } cases[] = {
        {0755, 0755, nullptr},
        // Group-writable, for this user's own group only.
        {0775, 0755, nullptr},
        {01777, 0755, nullptr},
        {0777, 0755, "above"},
        {0757, 0755, "above"},
        // The file's own folder is held to the rule without the sticky bit.
        {01777, 01777, "folder of"},
    };
    int index = 0;
    for (const auto& [top, own, refusal] : cases) {
        const std::string tree = dir.file(std::to_string(index++));
        std::filesystem::create_directories(tree + "/top/middle/own");
        std::filesystem::copy_file(MEDIA_PLUGIN, tree + "/top/middle/own/quorvalen-media.so");
        ASSERT_EQ(chmod((tree + "/top").c_str(), top), 0);
        ASSERT_EQ(chmod((tree + "/top/middle/own").c_str(), own), 0);
        const std::string path = tree + "/top/middle/own/quorvalen-media.so";
        SCOPED_TRACE(path);
        CallMediaLoader loader(path, patternSetup());
        EXPECT_EQ(loader.load(), refusal == nullptr) << loader.failure();
        if (refusal != nullptr) {
            EXPECT_NE(loader.failure().find(refusal), std::string::npos) << loader.failure();
            EXPECT_NE(loader.failure().find(std::string(refusal) == "above" ? tree + "/top/\"" : path),
                      std::string::npos)
                << loader.failure();
        }
    }
}

// The file loaded is the one checked, through the descriptor it was checked by: a file or folder put in its
// place after the check is not what runs, nor is a module loaded earlier through a descriptor of that number.
TEST(CallMediaLoaderTest, TheFileLoadedIsTheFileChecked) {
    testsupport::TempDir dir;
    const std::string mark = dir.file("constructor-ran");
    testsupport::ScopedEnv markPath("CONSTRUCTOR_PLUGIN_MARK", mark.c_str());
    const bool swapFolders[] = {false, true};
    for (const bool swapFolder : swapFolders) {
        SCOPED_TRACE(swapFolder ? "the folder swapped" : "the file swapped");
        const std::string tree = dir.file(swapFolder ? "folder" : "file");
        std::filesystem::create_directories(tree + "/own");
        std::filesystem::create_directories(tree + "/other");
        const std::string path = tree + "/own/quorvalen-media.so";
        std::filesystem::copy_file(MEDIA_PLUGIN, path);
        std::filesystem::copy_file(CONSTRUCTOR_PLUGIN, tree + "/other/quorvalen-media.so");

        const quorvalen::CheckedPluginFile checked(path, kCallMediaEntryPoint);
        ASSERT_EQ(checked.refusal(), "");
        const struct stat checkedId = fileId(path);
        if (swapFolder) {
            std::filesystem::rename(tree + "/own", tree + "/moved");
            std::filesystem::rename(tree + "/other", tree + "/own");
        } else {
            std::filesystem::rename(tree + "/other/quorvalen-media.so", path);
        }
        ASSERT_NE(fileId(path).st_ino, checkedId.st_ino);
        std::string failure;
        void* plugin = quorvalen::loadCheckedPlugin(checked, failure);
        ASSERT_NE(plugin, nullptr) << failure;
        EXPECT_NE(dlsym(plugin, kCallMediaEntryPoint), nullptr);
        EXPECT_TRUE(mapped(checkedId));
        EXPECT_FALSE(std::filesystem::exists(mark)) << "the file put in its place ran";
    }

    // The engine loaded through two descriptors at once (the second load finds its file loaded already), then
    // another file through a descriptor of the first one's number.
    std::filesystem::copy_file(MEDIA_PLUGIN, dir.file("engine.so"));
    std::filesystem::copy_file(NULL_ENGINE_PLUGIN, dir.file("null-engine.so"));
    int engineDescriptor = -1;
    void* engine = nullptr;
    {
        const quorvalen::CheckedPluginFile first(dir.file("engine.so"), kCallMediaEntryPoint);
        const quorvalen::CheckedPluginFile second(dir.file("engine.so"), kCallMediaEntryPoint);
        std::string failure;
        engine = quorvalen::loadCheckedPlugin(first, failure);
        ASSERT_NE(engine, nullptr) << failure;
        EXPECT_EQ(quorvalen::loadCheckedPlugin(second, failure), engine) << failure;
        engineDescriptor = first.descriptor();
    }
    const quorvalen::CheckedPluginFile checked(dir.file("null-engine.so"), kCallMediaEntryPoint);
    ASSERT_EQ(checked.descriptor(), engineDescriptor) << "the case needs the number the engine was loaded by";
    std::string failure;
    void* other = quorvalen::loadCheckedPlugin(checked, failure);
    ASSERT_NE(other, nullptr) << failure;
    EXPECT_NE(other, engine);
    EXPECT_TRUE(mapped(fileId(dir.file("null-engine.so"))));
}

// An entry point that makes no engine fails the load with its reason, and a call whose media come from the
// loader then ends as one whose media could not start, with a terminate sent, and the program runs on.
TEST(CallMediaLoaderTest, AnEntryPointThatMakesNoEngineEndsTheCallAsOneWithoutMedia) {
    CallMediaLoader loader(NULL_ENGINE_PLUGIN, patternSetup());
    EXPECT_FALSE(loader.load());
    EXPECT_FALSE(loader.loaded());
    EXPECT_NE(loader.failure().find("made no engine"), std::string::npos) << loader.failure();

    ZConnection connection{false};
    VandrelContext context{&connection};
    context.SetMediaFactory(&loader);
    context.SetBindAddress("127.0.0.2");
    context.SetAddressSource([] { return std::vector<std::string>{"127.0.0.2"}; });
    RecordingCallback callback;
    std::shared_ptr<VandrelSession> session = VandrelSession::Make(
        context, &callback, "bob@example.org/desk", "bob@example.org/desk", "88800001234", false);
    session->SetState(VandrelSession::kStateIncoming);
    EXPECT_EQ(session->Accept("PCMU"), 0);
    ASSERT_TRUE(callback.waitUntil([&] { return !callback.releases.empty(); }));
    EXPECT_EQ(callback.released()[0].reason, EndedByCannotStartRTP);
    ASSERT_FALSE(callback.sent().empty());
    EXPECT_NE(callback.sent().back().find("type='terminate'"), std::string::npos) << callback.sent().back();
    EXPECT_FALSE(loader.loaded());
    session.reset();
}

// A plug-in put in place after a failed attempt is loaded by the next one, and then stays loaded.
TEST(CallMediaLoaderTest, APluginPutInPlaceLaterIsLoadedByTheNextAttempt) {
    testsupport::TempDir dir;
    const std::string path = dir.file("quorvalen-media.so");
    CallMediaLoader loader(path, patternSetup());
    ASSERT_FALSE(loader.load());
    std::filesystem::copy_file(MEDIA_PLUGIN, path);
    ASSERT_TRUE(loader.load()) << loader.failure();
    EXPECT_TRUE(loader.loaded());
    EXPECT_EQ(loader.failure(), "");
    EXPECT_TRUE(loader.load());
}

}  // namespace
