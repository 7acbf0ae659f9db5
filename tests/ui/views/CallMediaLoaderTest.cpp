// The program's loader of the call's media engine plug-in: where it looks, what it refuses with which
// reason, what an entry point that makes no engine leads to, and that it tries again until a plug-in is in
// place.
#include "support/TestSupport.h"

#include "call/RecordingCallback.h"
#include "call/VandrelContext.h"
#include "call/VandrelReleaseReason.h"
#include "call/VandrelSession.h"
#include "net/ZConnection.h"
#include "ui/views/CallMediaLoader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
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
