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
    void TearDown() override { setMachineIdFiles({}); }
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

// Minimal containers and chroots have no machine id: secrets are then protected by the key file alone,
// and such values stay readable if an id appears later.
TEST_F(ProtectedStringTest, MachineWithoutIdStillProtects) {
    const std::string idFile = dir_.file("machine-id");
    setMachineIdFiles({dir_.file("absent"), dir_.file("absent-too")});
    String sealed;
    ASSERT_TRUE(protectString(String(u"p\u00E4ss"), sealed));
    String back;
    ASSERT_TRUE(unprotectString(sealed, back));
    EXPECT_EQ(back, String(u"p\u00E4ss"));
    EXPECT_EQ(modeOf(keyPath()), 0600u);

    testsupport::writeFile(idFile, "0123456789abcdef0123456789abcdef\n");
    setMachineIdFiles({idFile});
    back = String();
    ASSERT_TRUE(unprotectString(sealed, back));
    EXPECT_EQ(back, String(u"p\u00E4ss"));

    // With an id, values are tied to it again: another id cannot open them, nor can a machine without one.
    String tied;
    ASSERT_TRUE(protectString(String(u"tied"), tied));
    testsupport::writeFile(idFile, "fedcba9876543210fedcba9876543210\n");
    EXPECT_FALSE(unprotectString(tied, back));
    setMachineIdFiles({dir_.file("absent")});
    EXPECT_FALSE(unprotectString(tied, back));
}

// A value sealed on a machine with an id before keys could go without one still opens there: key file
// bytes 0..31, the id below, the nonce 100..111, the text "s\u00E9cret".
TEST_F(ProtectedStringTest, ValuesSealedWithTheMachineIdStayReadable) {
    const std::string idFile = dir_.file("machine-id");
    testsupport::writeFile(idFile, "0123456789abcdef0123456789abcdef\n");
    setMachineIdFiles({idFile});
    std::string key;
    for (int i = 0; i < 32; ++i) {
        key += static_cast<char>(i);
    }
    std::filesystem::create_directories(dir_.path() + "/Halvermoss/Quorvalen");
    chmod((dir_.path() + "/Halvermoss/Quorvalen").c_str(), 0700);
    testsupport::writeFile(keyPath(), key);
    chmod(keyPath().c_str(), 0600);
    String back;
    EXPECT_TRUE(unprotectString(String("AWRlZmdoaWprbG1ub2HFn0YFtaNJpTWEcRrljJdXzE6UnTUE5L1xYhs="), back));
    EXPECT_EQ(back, String(u"s\u00E9cret"));
}

}  // namespace
