// The program's loader of the call's media engine plug-in: where it looks, what it refuses with which
// reason, and that it tries again until a plug-in is in place.
#include "ui/views/CallMediaLoader.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#ifndef MEDIA_PLUGIN
#error "MEDIA_PLUGIN must name the call's media plug-in"
#endif
#ifndef NO_ENTRY_PLUGIN
#error "NO_ENTRY_PLUGIN must name a shared object without the entry point"
#endif

namespace {

using quorvalen::CallMediaLoader;

CallMediaSetup patternSetup() {
    CallMediaSetup setup;
    setup.patternCamera = true;
    return setup;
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
