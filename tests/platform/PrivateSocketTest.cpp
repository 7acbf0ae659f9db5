// The user's private folder for the program's sockets: which runtime folder is trusted, and a fallback
// folder that another user made first. Folders of another user are made as root.
#include "support/TestSupport.h"

#include "platform/PrivateSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvalen;

namespace {

constexpr uid_t kNobody = 65534;

/// A folder made with that mode (umask aside), owned by uid.
void makeFolder(const std::string& path, mode_t mode, uid_t uid) {
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chown(path.c_str(), uid, uid), 0) << path;
}

struct Owner {
    uid_t uid = 0;
    mode_t mode = 0;
};

Owner ownerOf(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return {};
    }
    return {info.st_uid, static_cast<mode_t>(info.st_mode & 07777)};
}

/// The system's temporary folder is the test's own.
class PrivateSocketTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(geteuid(), 0u) << "another user's folders need root to make"; }
    std::string fallback() const { return temporary_.file("quorvalen-" + std::to_string(getuid())); }
    void emptyTemporary() const {
        for (const auto& entry : std::filesystem::directory_iterator(temporary_.path())) {
            std::filesystem::remove_all(entry.path());
        }
    }

    testsupport::TempDir temporary_;
    testsupport::ScopedEnv tmp_{"TMPDIR", temporary_.path().c_str()};
};

// $XDG_RUNTIME_DIR is used only when it is this user's and neither its group nor others may write to it;
// otherwise the fallback folder is made.
TEST_F(PrivateSocketTest, RuntimeFolderOthersMayWriteToIsNotUsed) {
    testsupport::TempDir runtimes;
    const struct {
        const char* name;
        mode_t mode;
        uid_t uid;
        bool used;
    } cases[] = {
        {"private", 0700, getuid(), true},         {"readable", 0755, getuid(), true},
        {"open", 0777, getuid(), false},           {"sticky-open", 01777, getuid(), false},
        {"group-writable", 0770, getuid(), false}, {"someone-elses", 0700, kNobody, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string runtime = runtimes.file(c.name);
        makeFolder(runtime, c.mode, c.uid);
        testsupport::ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
        EXPECT_EQ(privateRuntimeFolder(), c.used ? runtime : fallback());
    }
    testsupport::ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
    EXPECT_EQ(privateRuntimeFolder(), fallback());
    EXPECT_EQ(ownerOf(fallback()).mode, 0700u);
}

// Another user made the fallback folder first (or left it open to all): a fresh private folder takes its
// place, every later call finds that same one, and a socket can be made there.
TEST_F(PrivateSocketTest, TakenFallbackFolderGivesAFreshPrivateOne) {
    testsupport::ScopedEnv none("XDG_RUNTIME_DIR", nullptr);
    const struct {
        const char* name;
        mode_t mode;
        uid_t uid;
    } takers[] = {{"another user's", 0700, kNobody}, {"open to all", 0777, getuid()}};
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.name);
        emptyTemporary();
        makeFolder(fallback(), taker.mode, taker.uid);

        const std::string fresh = privateRuntimeFolder();
        ASSERT_EQ(fresh.rfind(fallback() + "-", 0), 0u) << fresh;
        EXPECT_EQ(fresh.size(), fallback().size() + 7);
        EXPECT_EQ(ownerOf(fresh).uid, getuid());
        EXPECT_EQ(ownerOf(fresh).mode, 0700u);
        EXPECT_EQ(privateRuntimeFolder(), fresh) << "a second start would not find the first one's sockets";
        EXPECT_EQ(ownerOf(fallback()).uid, taker.uid) << "the taken folder was changed";

        const int listener = listenOnPrivateSocket(fresh + "/test.socket");
        EXPECT_GE(listener, 0);
        close(listener);
    }

    // A folder of the fresh kind that is not this user's own, or not private, is never picked up.
    emptyTemporary();
    makeFolder(fallback(), 0700, kNobody);
    makeFolder(fallback() + "-AAAAAA", 0700, kNobody);
    makeFolder(fallback() + "-BBBBBB", 0755, getuid());
    std::filesystem::create_directory_symlink(temporary_.path(), fallback() + "-CCCCCC");
    const std::string fresh = privateRuntimeFolder();
    EXPECT_NE(fresh, std::string());
    for (const char* planted : {"-AAAAAA", "-BBBBBB", "-CCCCCC"}) {
        EXPECT_NE(fresh, fallback() + planted);
    }
    EXPECT_EQ(ownerOf(fresh).mode, 0700u);
}

}  // namespace
