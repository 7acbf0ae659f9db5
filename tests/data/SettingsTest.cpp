/*
 * Checks how the program's settings are written to settings.txt and read back: defaults, escaping,
 * number limits, sealed secrets, recent rooms and safe replacement of the file. The code under
 * test works on one Settings object per process, reached through settings(); tests change it, save
 * it, and compare either the file's text or the object that loadedFresh() returns. Loading
 * overlays the file on the current values, so the object must be reset before a load whose result
 * is to be judged. Each test needs a TempConfigFolder alive before it saves or loads.
 */
#include "base/LocalTime.h"
#include "base/ProgramInfo.h"
#include "data/DataPrinters.h"
#include "data/Settings.h"
#include "data/TempConfigFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvalen;

namespace {

// The settings as a freshly started program has them, after reading the file that is there now.
Settings loadedFresh() {
    // Loading keeps the current value where an attribute is absent or empty, so without this reset
    // a value left in memory could pass for one read from the file.
    settings() = Settings();
    loadSettings();
    return settings();
}

// Returns the text between the first start marker and the next end marker. The result is empty if
// either marker is missing, so it cannot tell a missing attribute from an empty one.
std::string between(const std::string& text, const std::string& start, const std::string& end) {
    const std::size_t from = text.find(start);
    if (from == std::string::npos) {
        return {};
    }
    // The search begins behind the start marker because that marker may contain the end marker: "
    // password='" itself ends in the quote that closes the value.
    const std::size_t to = text.find(end, from + start.size());
    return to == std::string::npos ? std::string()
                                   : text.substr(from + start.size(), to - from - start.size());
}

// The process keeps one set of settings: each test starts from the defaults, whatever the last one left.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { settings() = Settings(); }
};

TEST_F(SettingsTest, WithoutAFileEverySettingHasItsDefaultAndTheDefaultsAreWrittenInOrder) {
    TempConfigFolder folder;
    // The folder has no settings.txt yet, so loading must leave the defaults untouched.
    const Settings values = loadedFresh();
    EXPECT_EQ(values, Settings());
    EXPECT_EQ(values.version, programVersion());
    EXPECT_EQ(values.chatRoomsWindowRect, WindowRect());

    // The comparison below covers the whole text, so the order of the attributes and even the two
    // blanks after the element's name are fixed by it.
    ASSERT_EQ(saveSettings(), 0);
    // Empty secrets are written empty: nothing to seal.
    EXPECT_EQ(
        folder.read("settings.txt"),
        "<settings  account='Quorvalen' username='' password='' rememberPassword='1' "
        "encryption='tls_if_available' compression='0' host='' port='' language='en' firstRun='1' "
        "syslogDebugX='0' version='" +
            programVersion().toUtf8() +
            "' lastCheckForUpdate='0' showOffline='1' sortStatus='1' showAvatars='1' showOnePage='0' "
            "codec2='PCMX' historyMessages='20' historyWeeks='4' historyEnable='1' autoAwayEnable='1' "
            "autoAwayTimeSec='300' autoAwayMessage='' areaCode='' registrationDomain='quorvalen.example' trustedFingerprint='' >"
            "<mainWindowRect left='0' top='0' width='0' height='0'/>"
            "<chatWindowRect left='0' top='0' width='0' height='0'/>"
            "<chatRoomsWindowRect left='0' top='0' width='0' height='0'/>"
            "<rooms></rooms><discoServers></discoServers></settings>");
    EXPECT_EQ(folder.mode("settings.txt"), 0600);
}

TEST_F(SettingsTest, EveryFieldSurvivesASaveAndALoad) {
    TempConfigFolder folder;
    Settings& values = settings();
    // Texts that the file's own syntax, its line reading or its encoding could damage.
    const String awkward = String(u"it's <b>\"x\"</b> & \u00E9\U0001F600") + u'\t' + "line one" + u'\r' +
                           u'\n' + "line two" + u'\n' + u'\x01' + "&#10; &amp;";
    values.account = u"Jabber";
    values.username = String(u"us\u00E9r@example.org'&");
    values.password = awkward;
    values.rememberPassword = true;
    values.encryption = u"ssl_always";
    values.compression = true;
    values.host = u"xmpp.example.org";
    values.port = u"5223";
    values.language = u"de";
    values.firstRun = false;
    values.syslogDebugX = true;
    values.version = u"0.9.1";
    values.lastCheckForUpdate = 4102444800LL;  // after 2038
    values.showOffline = false;
    values.sortStatus = false;
    values.showAvatars = false;
    values.showOnePage = true;
    values.codec2 = u"speex";
    // Negative and extreme numbers must come back exactly, so neither saving nor loading may force
    // them into a sensible range.
    values.historyMessages = -12;
    values.historyWeeks = INT_MAX;
    values.historyEnable = false;
    values.autoAwayEnable = false;
    values.autoAwayTimeSec = INT_MIN;
    values.autoAwayMessage = awkward;
    values.areaCode = u"1242";
    values.registrationDomain = u"example.net";
    values.trustedFingerprint = u"0A:1B:2C";
    // A rectangle holds left, top, right and bottom, while the file holds left, top, width and
    // height. This one is stored with width 800 and height 600 and must be added up again on
    // loading, negative origin included.
    values.mainWindowRect = {-100, -50, 700, 550};
    values.chatWindowRect = {10, 20, 310, 420};
    values.chatRoomsWindowRect = {1, 2, 3, 4};
    // The fourth value is the room's password, so the awkward text goes through sealing here and
    // through plain escaping in autoAwayMessage.
    putRecentRoom(u"lounge@conference.example.org", RoomInfo{u"lounge", u"conference.example.org", u"me",
                                                             awkward, makeLocalTime(2009, 3, 7, 8, 5, 9)});
    // A room's key is its name, "@" and its host, so a wholly empty room has the key "@" and must
    // survive as well.
    putRecentRoom(u"@", RoomInfo{});
    // The servers are out of alphabetical order, because their order has to be kept.
    values.discoServers = Vector<String>{u"b.example.org", awkward, u"a.example.org"};
    values.connectHost = u"picked.example.org";
    values.connectPort = u"5222";
    ASSERT_EQ(saveSettings(), 0);

    const std::string file = folder.read("settings.txt");
    // The awkward text holds line breaks, so finding none in the file shows that they were escaped
    // and the file stayed on one line.
    EXPECT_EQ(file.find('\n'), std::string::npos);
    EXPECT_EQ(file.find('\r'), std::string::npos);
    // Secrets, the room's included, are never in the clear.
    EXPECT_EQ(file.find("us\xC3\xA9r"), std::string::npos);
    // The search is limited to the rooms because the same text stands unsealed in autoAwayMessage
    // and in a discovery server.
    EXPECT_EQ(between(file, "<rooms>", "</rooms>").find("line one"), std::string::npos);

    // "values" refers to the live settings, which loadedFresh() resets, so the expected state has
    // to be copied before that call. The connect host and port are cleared in the copy because
    // they are not stored.
    Settings expected = values;
    expected.connectHost = String();
    expected.connectPort = String();
    EXPECT_EQ(loadedFresh(), expected);
}

TEST_F(SettingsTest, TheFileSaysWhatTheDefaultsAre) {
    TempConfigFolder folder;
    // The attributes mix valid, odd and unknown input, and several are left out, so that one load
    // shows how each kind is treated.
    const std::string startTag =
        "<settings  account='Google Talk' version='7.0' rememberPassword='true' "
        "host='' historyMessages='12abc' historyWeeks='abc' autoAwayTimeSec='  -7' "
        "lastCheckForUpdate='99999999999999999999' showOffline='0' language='&apos;&amp;'"
        " unknownSetting='x' >";
    folder.write("settings.txt", startTag +
                                     "<chatWindowRect left='10' top='20' width='300' height='400'/>"
                                     "<mainWindowRect left='2147483647' width='5'/><stranger/></settings>");
    const Settings values = loadedFresh();
    EXPECT_EQ(values.account, String(u"Google Talk"));
    EXPECT_EQ(values.version, String(u"7.0"));
    EXPECT_FALSE(values.rememberPassword);  // only "1" is true
    EXPECT_EQ(values.host, String());       // empty keeps the current value
    // Reading a number skips leading blanks and stops at the first character that does not fit:
    // "12abc" gives 12, "abc" gives 0 and "  -7" gives -7.
    EXPECT_EQ(values.historyMessages, 12);
    EXPECT_EQ(values.historyWeeks, 0);
    EXPECT_EQ(values.autoAwayTimeSec, -7);
    EXPECT_EQ(values.lastCheckForUpdate, INT64_MAX);  // clamped, not wrapped
    EXPECT_FALSE(values.showOffline);
    EXPECT_EQ(values.language, String(u"'&"));
    EXPECT_EQ(values.encryption, String(u"tls_if_available"));  // absent keeps the default
    // Right is 10 + 300 = 310 and bottom is 20 + 400 = 420.
    EXPECT_EQ(values.chatWindowRect, (WindowRect{10, 20, 310, 420}));
    // 2147483647 + 5 would exceed an int, so right stays at INT_MAX; the missing top and height
    // count as 0.
    EXPECT_EQ(values.mainWindowRect, (WindowRect{INT_MAX, 0, INT_MAX, 0}));  // no overflow
    EXPECT_EQ(values.chatRoomsWindowRect, WindowRect());                     // absent keeps its value

    ASSERT_EQ(saveSettings(), 0);
    const std::string file = folder.read("settings.txt");
    EXPECT_NE(file.find("<chatWindowRect left='10' top='20' width='300' height='400'/>"), std::string::npos);
    // Saving builds the file from the known fields alone, so attributes and elements that loading
    // did not recognise are gone after one save.
    EXPECT_EQ(file.find("unknownSetting"), std::string::npos);
    EXPECT_EQ(file.find("stranger"), std::string::npos);
    EXPECT_NE(file.find(" language='&apos;&amp;' "), std::string::npos);
}

TEST_F(SettingsTest, FilesThatAreNotSettingsKeepTheDefaults) {
    const struct {
        const char* text;
        bool listsEmptied;  // a file with any text replaces the rooms and servers; none, or blank, keeps them
    } cases[] = {
        {"", false},         {"\r\n", false},          {"not xml at all", true},
        {"<settings", true}, {"<other a='1'/>", true}, {"<settings account=''/>", true},
    };
    for (const auto& c : cases) {
        TempConfigFolder folder;
        folder.write("settings.txt", c.text);
        settings() = Settings();
        // One server and one room, neither of them a default, make it visible whether loading kept
        // the lists or emptied them.
        settings().discoServers = Vector<String>{u"kept.example.org"};
        putRecentRoom(u"r@h", RoomInfo{u"r", u"h", u"n", u"", 0});
        // Copied before loading, so apart from the two lists the expectation is that nothing
        // changes, even for an element with an empty account.
        Settings expected = settings();
        if (c.listsEmptied) {
            expected.discoServers.clear();
            expected.rooms.clear();
        }
        loadSettings();
        EXPECT_EQ(settings(), expected) << c.text;
    }
}

TEST_F(SettingsTest, PasswordIsWrittenOnlyWhileRemembered) {
    TempConfigFolder folder;
    settings().username = u"alice@example.org";
    settings().password = u"secret";
    ASSERT_EQ(saveSettings(), 0);
    const std::string remembered = folder.read("settings.txt");
    const std::size_t user = remembered.find(" username='");
    const std::size_t password = remembered.find(" password='");
    const std::size_t remember = remembered.find(" rememberPassword=");
    // This has to stop the test: npos is the largest value, so a missing password would pass the
    // next comparison.
    ASSERT_NE(password, std::string::npos);
    EXPECT_LT(user, password);
    EXPECT_LT(password, remember);
    // Only presence is checked, as the sealed text is not spelled out; the load below proves that
    // it opens to the right password.
    EXPECT_FALSE(between(remembered, " password='", "'").empty());
    EXPECT_EQ(loadedFresh().password, String(u"secret"));

    // The password is still in memory, but now the whole attribute is left out, so a fresh load
    // finds none while the user name remains.
    settings().rememberPassword = false;
    ASSERT_EQ(saveSettings(), 0);
    EXPECT_EQ(folder.read("settings.txt").find(" password="), std::string::npos);
    const Settings values = loadedFresh();
    EXPECT_EQ(values.password, String());
    EXPECT_EQ(values.username, String(u"alice@example.org"));
}

TEST_F(SettingsTest, SecretsSealedUnderAnotherKeyOrTamperedWithStayEmpty) {
    TempConfigFolder folder;
    settings() = Settings();  // remembering the password, whatever ran before
    settings().username = u"alice@example.org";
    settings().password = u"secret";
    settings().autoAwayMessage = u"away";
    putRecentRoom(u"r@h", RoomInfo{u"r", u"h", u"nick", u"room secret", 0});
    ASSERT_EQ(saveSettings(), 0);
    const std::string sealed = folder.read("settings.txt");

    {
        // Another user's key (the file moved to another account).
        testsupport::TempDir otherKeys;
        // The variable changes where the key is found but not where settings.txt is read, as the
        // room and the plain message below show.
        testsupport::ScopedEnv other("XDG_CONFIG_HOME", otherKeys.path().c_str());
        const Settings values = loadedFresh();
        EXPECT_EQ(values.username, String());
        EXPECT_EQ(values.password, String());
        // Stops the test if the room is missing, since at() would throw. A room whose password
        // cannot be opened is kept with its other fields.
        ASSERT_EQ(values.rooms.size(), 1u);
        EXPECT_EQ(values.rooms.at(u"r@h").password, String());
        EXPECT_EQ(values.rooms.at(u"r@h").nick, String(u"nick"));
        EXPECT_EQ(values.autoAwayMessage, String(u"away"));
    }

    // One character of the sealed password changed: refused, not decrypted to something else.
    std::string tampered = sealed;
    // The marker is 11 characters long, so adding 20 lands on the tenth character of the sealed
    // value, well inside it.
    const std::size_t at = tampered.find(" password='") + 20;
    // Choosing between two letters guarantees a real change, whatever character was there.
    tampered[at] = tampered[at] == 'A' ? 'B' : 'A';
    folder.write("settings.txt", tampered);
    const Settings values = loadedFresh();
    EXPECT_EQ(values.password, String());
    // Each secret is sealed on its own, so damage to one leaves the user name and the room's
    // password readable.
    EXPECT_EQ(values.username, String(u"alice@example.org"));
    EXPECT_EQ(values.rooms.at(u"r@h").password, String(u"room secret"));
}

TEST_F(SettingsTest, RecentRoomsAndDiscoveryServers) {
    TempConfigFolder folder;
    // Written by hand to hold what saving would not produce: a room listed twice, passwords in the
    // clear, an unreadable stamp, an element with another name, and servers with an empty or
    // absent host.
    folder.write("settings.txt",
                 "<settings  account='Jabber' ><rooms>"
                 "<item room='b' host='h' nick='first' password='old clear' timestamp='20090307T07:05:09' />"
                 "<item room='a' host='h' nick='n' timestamp='not a time' />"
                 "<item room='b' host='h' nick='second' password='clear' timestamp='20090307T07:05:09' />"
                 "<entry host='' room=''/>"
                 "</rooms><discoServers><item host='one'/><item host=''/><item/><item host='two'/>"
                 "</discoServers></settings>");
    const Settings values = loadedFresh();
    // Five pieces of input would be too many: b@h appears twice and counts once, and the empty
    // entry counts under "@" although its element is not called item.
    ASSERT_EQ(values.rooms.size(), 3u);
    const Vector<RoomInfo> rooms = recentRooms();
    ASSERT_EQ(rooms.count(), 3);
    // In key order: "@" < "a@h" < "b@h".
    EXPECT_EQ(rooms[0], RoomInfo());
    EXPECT_EQ(rooms[1].room, String(u"a"));
    EXPECT_EQ(rooms[1].timestamp, 0);  // an unreadable stamp is no time, not a guess
    // Of two items with the same key, the later one replaces the earlier.
    EXPECT_EQ(rooms[2].nick, String(u"second"));
    EXPECT_EQ(rooms[2].password, String(u"clear"));  // written by an earlier version in the clear
    EXPECT_NE(rooms[2].timestamp, 0);
    // Servers with an empty or absent host are skipped, unlike the empty room.
    EXPECT_EQ(values.discoServers, (Vector<String>{u"one", u"two"}));

    // An existing key replaces its room. Reusing the loaded time lets the check below show that a
    // stamp is written back just as it was read.
    putRecentRoom(u"b@h", RoomInfo{u"b", u"h", u"third", u"", rooms[2].timestamp});
    ASSERT_EQ(saveSettings(), 0);
    const std::string file = folder.read("settings.txt");
    EXPECT_EQ(between(file, "<rooms>", "</rooms>").find("clear"), std::string::npos);
    // Room passwords are now written under protectedPassword, which is empty when there is no
    // password. The check stops before the stamp's value, which it leaves open.
    EXPECT_NE(file.find("<item room='a'  host='h'  nick='n'  protectedPassword=''  timestamp="),
              std::string::npos);
    EXPECT_NE(file.find("timestamp='20090307T07:05:09' />"), std::string::npos);
    EXPECT_LT(file.find("room=''"), file.find("room='a'"));
    EXPECT_LT(file.find("room='a'"), file.find("room='b'"));
    EXPECT_NE(file.find("<discoServers><item host='one'/><item host='two'/></discoServers>"),
              std::string::npos);

    const Settings reloaded = loadedFresh();
    EXPECT_EQ(reloaded.rooms, settings().rooms);
    EXPECT_EQ(reloaded.rooms.at(u"b@h").nick, String(u"third"));
}

TEST_F(SettingsTest, AFailedWriteLeavesTheOldFile) {
    TempConfigFolder folder;
    settings().language = u"fr";
    ASSERT_EQ(saveSettings(), 0);
    const std::string before = folder.read("settings.txt");
    // Something that cannot be cleared away sits where the temporary file goes.
    ASSERT_EQ(::mkdir(folder.file("settings.tmp").c_str(), 0700), 0);
    settings().language = u"it";
    EXPECT_LT(saveSettings(), 0);
    EXPECT_EQ(folder.read("settings.txt"), before);
    // Memory already says "it", so "fr" can only have come from the old file.
    EXPECT_EQ(loadedFresh().language, String(u"fr"));
}

TEST_F(SettingsTest, AWriterKilledAtAnyPointLeavesACompleteFile) {
    TempConfigFolder folder;
    settings() = Settings();  // the process's settings may hold another test's servers
    // Big enough that a write takes a while, so kills land in every step of it.
    for (int i = 0; i < 2000; ++i) {
        settings().discoServers.push_back(String(u"server-") + i + ".example.org");
    }
    settings().autoAwayMessage = u"generation 0";
    ASSERT_EQ(saveSettings(), 0);

    // Each run is seeded afresh, so repeated runs kill the writer at different moments.
    std::mt19937 random(std::random_device{}());
    for (int round = 1; round <= 25; ++round) {
        // The child gets its own copy of the settings, so its generations reach the parent only
        // through the file.
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Far more saves than fit into the 20 ms before the kill, so the writer is normally
            // still busy when it arrives.
            for (int generation = 1; generation < 100000; ++generation) {
                settings().autoAwayMessage = String(u"generation ") + generation;
                saveSettings();
            }
            // Leaves without running the exit handlers and buffer flushes inherited from the
            // parent, so the child never goes on as a second test run.
            _exit(0);
        }
        // Waits 0 to 20 ms. With a very short wait the writer may not have saved at all, and then
        // the file from before the fork must still be whole.
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        // SIGKILL cannot be caught, so the writer gets no chance to tidy up or finish its file.
        kill(writer, SIGKILL);
        int status = 0;
        // Waiting for the child ensures that nobody writes any more when the file is read, and
        // leaves no zombie process behind.
        ASSERT_EQ(waitpid(writer, &status, 0), writer);

        const Settings values = loadedFresh();
        // A file cut short would lose servers. Which generation was read does not matter, only
        // that it is a complete one.
        EXPECT_EQ(values.discoServers.count(), 2000) << "round " << round;
        EXPECT_TRUE(values.autoAwayMessage.startsWith(String(u"generation "))) << "round " << round;
        const std::string file = folder.read("settings.txt");
        // The closing tag is 11 characters long; with a shorter file the subtraction below would
        // wrap around and substr would throw.
        ASSERT_GE(file.size(), 11u);
        EXPECT_EQ(file.substr(file.size() - 11), "</settings>") << "round " << round;
    }
    // The next save goes through whatever the last kill left behind.
    settings().autoAwayMessage = u"after";
    EXPECT_EQ(saveSettings(), 0);
    EXPECT_EQ(loadedFresh().autoAwayMessage, String(u"after"));
    EXPECT_EQ(folder.mode("settings.txt"), 0600);
}

}  // namespace
