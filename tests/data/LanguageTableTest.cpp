/*
 * Checks the numbered texts of the interface and the list of languages, from the built-in data and
 * from files in the langs folder. A LanguageTable is given a language code and then asked for
 * texts by number; loadLanguageFiles reads the file named after that code and the language list.
 * Three results must be kept apart: a filled slot gives its text, an unfilled one gives
 * UNDEFINED_STRING, and a number outside the table gives an empty text. The data folder is a
 * setting of the whole process, so tests that change it have to set it back or clear it.
 */
#include "support/TestSupport.h"

#include "base/DataFolders.h"
#include "data/LanguageTable.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvalen {
namespace {

// What a look-up returns for a slot that nothing has filled yet.
const String kUndefined(u"UNDEFINED_STRING");

/// A data folder with an empty langs folder, recorded as the program's data folder for the test.
class LangsFolder {
public:
    LangsFolder() {
        ::mkdir(dir_.file("langs").c_str(), 0700);
        setDataFolder(String::fromUtf8(dir_.path() + "/"));
    }
    // Runs before dir_ is destroyed, so the program's data folder never points at a folder object
    // that is gone, and later tests start without one.
    ~LangsFolder() { setDataFolder(String()); }
    // A failed ASSERT leaves only this function; the calling test runs on and then fails at its
    // own checks.
    void write(const std::string& name, const std::string& content) {
        ASSERT_TRUE(testsupport::writeFile(dir_.file("langs/" + name), content));
    }

private:
    testsupport::TempDir dir_;
};

// Every text the interface quotes with its English wording, by number.
TEST(LanguageTable, EnglishHasEveryQuotedTextAtItsNumber) {
    struct Case {
        int n;
        const char16_t* text;
    };
    // Text 0 exists and is empty, which is not the same as undefined. 623 is the last number, and
    // the tab at its end belongs to the text.
    const Case cases[] = {
        {0, u""},
        {1, u"Back"},
        {2, u"Ok"},
        {3, u"Stop"},
        {4, u"Cancel"},
        {5, u"Select"},
        {6, u"Save"},
        {43, u"Menu"},
        {44, u"Settings"},
        {45, u"Exit"},
        {46, u"Yes"},
        {47, u"No"},
        {48, u"Version"},
        {49, u"Size"},
        {77, u"Room:"},
        {78, u"Host:"},
        {79, u"Nick:"},
        {96, u"Custom message"},
        {99, u"Invitation"},
        {100, u"wants to add you as a friend. Accept invitation?"},
        {106, u"JID:"},
        {109, u"Sign In"},
        {110, u"Connection settings"},
        {113, u"Account type:"},
        {114, u"Password:"},
        {127, u"Gmail username:"},
        {128, u"Username:"},
        {143, u"Chat"},
        {146, u"Call"},
        {152, u"Show offline"},
        {155, u"Sort by name"},
        {157, u"Sign out"},
        {170, u"Add"},
        {179, u"Topic"},
        {196, u"Connecting"},
        {198, u"has set the topic to:"},
        {199, u"The topic is:"},
        {200, u"has joined"},
        {201, u"has left"},
        {202, u"is now known as"},
        {203, u"has been kicked off"},
        {204, u"has been banned"},
        {211, u"Username already exists!"},
        {212, u"Wrong password or username!"},
        {213, u"Loading contacts"},
        {229, u"Password required"},
        {230, u"You are banned in this room"},
        {231, u"Room does not exists"},
        {232, u"You can't create a room on this server"},
        {233, u"Reserved room nick must be used"},
        {234, u"This room is members-only"},
        {235, u"Nickname is already in use by another occupant"},
        {236, u"Maximum number of users has been reached in this room"},
        {251, u"Online"},
        {252, u"Free for chat"},
        {253, u"Do Not Disturb"},
        {254, u"Away"},
        {255, u"Not available"},
        {280, u"Kick"},
        {281, u"Ban"},
        {339, u"Error"},
        {388, u"Available"},
        {389, u"Busy"},
        {416, u"Invisible"},
        {430, u"Authorizing"},
        {476, u"Change nick"},
        {506, u"Nickname"},
        {508, u"Role"},
        {509, u"Affiliation"},
        {510, u"Offline"},
        {551, u"Reconnecting"},
        {607, u"Video call"},
        {613, u"Compression (if available)"},
        {614, u"TLS (if available)"},
        {615, u"TLS (always)"},
        {616, u"SSL (always)"},
        {617, u"Without encryption"},
        {618, u"Encryption:"},
        {620, u"Voice settings"},
        {621, u"Codec:"},
        {622, u"PCMX"},
        {623, u"Speex\t"},
    };
    LanguageTable table;
    table.selectLanguage(String(u"en"));
    for (const Case& c : cases) {
        EXPECT_EQ(table.getLangString(c.n).toUtf8(), String(c.text).toUtf8()) << "text " << c.n;
    }
}

// Texts whose wording is ours: the login hints, and the texts written over several lines.
TEST(LanguageTable, EnglishMultiLineTextsGetLineFeeds) {
    LanguageTable table;
    table.selectLanguage(String(u"en"));
    // For these only the presence of a text is checked, so their wording may change freely.
    for (int n : {119, 120, 121}) {
        EXPECT_FALSE(table.getLangString(n).isEmpty()) << n;
    }
    for (int n : {28, 30, 32, 34, 36, 38, 40, 42, 52, 126, 514, 515, 541}) {
        const String text = table.getLangString(n);
        // indexOf gives a negative number when nothing is found. A result of at least 1 therefore
        // means that there is a line feed with text before it, and the next check that no
        // backslash of an escape was left over.
        EXPECT_GE(text.indexOf(String(u"\n")), 1) << n;
        EXPECT_LT(text.indexOf(String(u"\\")), 0) << n;
    }
    const String text126 = table.getLangString(126);
    const int first = text126.indexOf(String(u"\n"));
    // The search starts behind the first line feed, so the result is larger only if there is a
    // second one; otherwise it is negative and the check fails.
    EXPECT_GT(text126.indexOf(String(u"\n"), first + 1), first);
}

TEST(LanguageTable, NumberOutsideTheTableGivesEmptyText) {
    LanguageTable table;
    table.selectLanguage(String(u"en"));
    // 624 is the first number past the end. Unlike an unfilled slot, these give an empty text and
    // not UNDEFINED_STRING.
    for (int n : {-1, 624, 100000}) {
        EXPECT_TRUE(table.getLangString(n).isEmpty()) << n;
    }
}

TEST(LanguageTable, WithoutSelectionAndFilesEveryTextIsUndefined) {
    LangsFolder folder;
    LanguageTable table;
    EXPECT_EQ(table.getLangString(2), kUndefined);
    // Even text 0, which is empty in English, counts as undefined until something fills it.
    EXPECT_EQ(table.getLangString(0), kUndefined);
    EXPECT_TRUE(table.languages().empty());
}

TEST(LanguageTable, BeforeTheDataFolderIsKnownNoFileIsRead) {
    testsupport::TempDir cwd;
    // Bait: if an empty data folder led to a path relative to the working directory, this file
    // could be found and text 1 would read "one".
    ASSERT_TRUE(testsupport::writeFile(cwd.file("en.txt"), "zero\r\none\r\n"));
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
    setDataFolder(String());
    LanguageTable table;
    // The result is kept and compared only after the working directory is restored. That directory
    // belongs to the whole process, and a wrong one would disturb later tests.
    const String text = table.getLangString(1);
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_EQ(text, kUndefined);
}

TEST(LanguageTable, OtherLanguageKeepsTextsButFillsTheLanguageList) {
    LanguageTable table;
    // Selecting "ru" sets the code and fills the list of 16 languages, but brings no texts, so
    // text 2 stays undefined in a new table.
    table.selectLanguage(String(u"ru"));
    EXPECT_EQ(table.currentCode(), String(u"ru"));
    EXPECT_EQ(table.getLangString(2), kUndefined);
    ASSERT_EQ(table.languages().size(), 16u);
    EXPECT_EQ(table.languages().at(String(u"en")), String(u"English"));
    EXPECT_EQ(table.languages().at(String(u"es")), String(u"Español"));
    EXPECT_EQ(table.languages().at(String(u"ru")), String(u"Русский"));

    // English fills the slots first; "de" then changes the code without clearing them.
    table.selectLanguage(String(u"en"));
    table.selectLanguage(String(u"de"));
    EXPECT_EQ(table.getLangString(2), String(u"Ok"));  // the previous language's texts stay
    EXPECT_EQ(table.languages().size(), 16u);
}

TEST(LanguageTable, FileFillsSlotsFromTheTopAndKeepsTheRest) {
    struct Case {
        const char* name;
        int lines;
        bool finalLineEnd;
        int filled;
    };
    // Of 700 lines the first 624 are kept and the rest is ignored. Ten lines fill slots 0 to 9,
    // and the line end after the last one does not create an empty text 10. Three lines without a
    // final line end still fill three slots, 0 to 2.
    for (const Case& c :
         {Case{"long", 700, true, 624}, Case{"short", 10, true, 10}, Case{"unended", 3, false, 3}}) {
        SCOPED_TRACE(c.name);
        LangsFolder folder;
        std::string text;
        for (int n = 0; n < c.lines; ++n) {
            text += "text " + std::to_string(n) + (n + 1 < c.lines || c.finalLineEnd ? "\r\n" : "");
        }
        folder.write("xx.txt", text);
        LanguageTable table;
        // The code has to be chosen before the files are loaded, since "xx" decides that xx.txt is
        // read.
        table.selectLanguage(String(u"xx"));
        table.loadLanguageFiles();
        EXPECT_EQ(table.getLangString(c.filled - 1), String("text ") + (c.filled - 1));
        EXPECT_EQ(table.getLangString(0), String("text 0"));
        // The long file fills the whole table, so there is no slot after the last filled one to
        // look at.
        if (c.filled < LanguageTable::kTextCount) {
            EXPECT_EQ(table.getLangString(c.filled), kUndefined);
        }
    }
}

TEST(LanguageTable, FileTextsAreUtf8AndGetLineFeeds) {
    LangsFolder folder;
    // The empty first line fills slot 0 with an empty text, so it is no longer undefined. In the
    // third line the file holds a backslash and an n, two characters that are read as one line
    // feed.
    folder.write("en.txt", "\r\nZurück\r\none\\ntwo\\nthree\r\n");
    LanguageTable table;  // nothing selected: the first look-up reads the current code's file
    EXPECT_EQ(table.getLangString(1), String(u"Zurück"));
    EXPECT_EQ(table.getLangString(2), String(u"one\ntwo\nthree"));
    EXPECT_TRUE(table.getLangString(0).isEmpty());
}

TEST(LanguageTable, LanguageListFileAddsTrimmedPairsOnly) {
    LangsFolder folder;
    // Only the lines for "pt" and "en" count. The others lack a tab, a code or a name, and a name
    // of spaces alone is empty once trimmed.
    folder.write("lang.txt",
                 "#\r\n"
                 "  pt \t Português \r\n"
                 "no tab here\r\n"
                 "\tnameless\r\n"
                 "nn\t   \r\n"
                 "en\tEnglish (file)\r\n");
    LanguageTable table;
    table.selectLanguage(String(u"xx"));  // the built-in list first
    table.loadLanguageFiles();
    // The 16 built-in languages plus "pt" make 17; "en" is there already, so its line changes the
    // name and not the count.
    EXPECT_EQ(table.languages().size(), 17u);
    EXPECT_EQ(table.languages().at(String(u"pt")), String(u"Português"));
    EXPECT_EQ(table.languages().at(String(u"en")), String(u"English (file)"));  // a later line replaces
    EXPECT_EQ(table.languages().count(String(u"nn")), 0u);
}

// The free functions work on one shared table. Text 45, read through instance(), shows that the
// free selectLanguage changed that same object, which keeps English for the rest of the process.
TEST(LanguageTable, ProgramTableServesTheFreeFunctions) {
    selectLanguage(String(u"en"));
    EXPECT_EQ(getLangString(4), String(u"Cancel"));
    EXPECT_EQ(&LanguageTable::instance(), &LanguageTable::instance());
    EXPECT_EQ(LanguageTable::instance().getLangString(45), String(u"Exit"));
}

}  // namespace
}  // namespace quorvalen
