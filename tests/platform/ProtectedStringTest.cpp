#include "support/TestSupport.h"

#include "platform/ProtectedString.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace quorvalen;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

class ProtectedStringTest : public ::testing::Test {
protected:
    std::string keyPath() const { return dir_.path() + "/Halvermoss/Quorvalen/protect.key"; }
    TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", dir_.path().c_str()};
};

mode_t modeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST_F(ProtectedStringTest, RoundTripKeepsEveryUnitAndTheKeyIsPrivate) {
    const std::u16string units =
        std::u16string(u"p\u00E4ssw\u00F6rd \u20AC\U0001F600 ") + u'\0' + u"end\xFFFF";
    const String text{units};
    String sealed;
    ASSERT_TRUE(protectString(text, sealed));
    EXPECT_EQ(sealed.toUtf8().find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    String back;
    ASSERT_TRUE(unprotectString(sealed, back));
    EXPECT_EQ(back.units(), units);

    EXPECT_EQ(modeOf(keyPath()), 0600u);
    EXPECT_EQ(std::filesystem::file_size(keyPath()), 32u);
    EXPECT_EQ(modeOf(dir_.path() + "/Halvermoss/Quorvalen"), 0700u);

    // A fresh nonce each time; the empty text survives too.
    String again;
    ASSERT_TRUE(protectString(text, again));
    EXPECT_NE(again, sealed);
    String empty;
    ASSERT_TRUE(protectString(String(), empty));
    back = String("x");
    ASSERT_TRUE(unprotectString(empty, back));
    EXPECT_TRUE(back.isEmpty());
}

TEST_F(ProtectedStringTest, DamagedOrForeignValuesAreRefused) {
    String sealed;
    ASSERT_TRUE(protectString(String(u"secret"), sealed));
    const std::string good = sealed.toUtf8();

    std::vector<std::string> bad = {"", "AAAA",
                                    "bm90IHByb3RlY3RlZCBhdCBhbGw=", good.substr(0, good.size() - 4)};
    for (std::size_t i : {std::size_t{0}, std::size_t{3}, good.size() / 2, good.size() - 3}) {
        std::string flipped = good;
        flipped[i] = flipped[i] == 'A' ? 'B' : 'A';
        bad.push_back(flipped);
    }
    for (const std::string& value : bad) {
        String out("unchanged");
        EXPECT_FALSE(unprotectString(String(value.c_str()), out)) << value;
        EXPECT_EQ(out, String("unchanged"));
    }

    // A value sealed under another user's key does not open here.
    TempDir other;
    String foreign;
    {
        ScopedEnv otherConfig("XDG_CONFIG_HOME", other.path().c_str());
        ASSERT_TRUE(protectString(String(u"secret"), foreign));
    }
    String out;
    EXPECT_FALSE(unprotectString(foreign, out));
    EXPECT_TRUE(unprotectString(sealed, out));
}

TEST_F(ProtectedStringTest, UnprotectNeverMakesAKey) {
    String out;
    EXPECT_FALSE(unprotectString(String("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), out));
    EXPECT_FALSE(std::filesystem::exists(keyPath()));
}

TEST_F(ProtectedStringTest, KeyFilesThatAreNotOursOrOpenToOthersAreRefused) {
    String sealed;
    ASSERT_TRUE(protectString(String(u"secret"), sealed));
    const std::string saved = testsupport::readFile(keyPath());

    // Readable by the group.
    chmod(keyPath().c_str(), 0640);
    String out;
    EXPECT_FALSE(unprotectString(sealed, out));
    EXPECT_FALSE(protectString(String(u"other"), out));
    EXPECT_EQ(testsupport::readFile(keyPath()), saved);

    // A link to a key elsewhere.
    std::filesystem::rename(keyPath(), dir_.file("elsewhere.key"));
    chmod(dir_.file("elsewhere.key").c_str(), 0600);
    std::filesystem::create_symlink(dir_.file("elsewhere.key"), keyPath());
    EXPECT_FALSE(unprotectString(sealed, out));
    EXPECT_FALSE(protectString(String(u"other"), out));

    // The wrong size.
    std::filesystem::remove(keyPath());
    testsupport::writeFile(keyPath(), saved + "x");
    chmod(keyPath().c_str(), 0600);
    EXPECT_FALSE(unprotectString(sealed, out));

    // A key folder others may write to.
    std::filesystem::remove(keyPath());
    testsupport::writeFile(keyPath(), saved);
    chmod(keyPath().c_str(), 0600);
    EXPECT_TRUE(unprotectString(sealed, out));
    chmod((dir_.path() + "/Halvermoss/Quorvalen").c_str(), 0777);
    EXPECT_FALSE(unprotectString(sealed, out));
}

}  // namespace
