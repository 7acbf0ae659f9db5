// The chat-line renderers: which template each line takes after which line, what they escape, the colours,
// avatars and room events, against a recording page.
#include "FakeChatPage.h"
#include "support/StringPrinter.h"

#include "app/ChatLines.h"
#include "app/MessageHtml.h"
#include "base/BidiIsolation.h"
#include "base/LocalTime.h"
#include "data/AvatarContact.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/HtmlTemplate.h"
#include "data/LanguageTable.h"
#include "data/SkinTemplates.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorvalen {
namespace {

class Contact : public AvatarContact {
public:
    String avatarJid() const override { return u"ann@example.org"; }
    String avatarPhotoHash() const override { return String(); }
    int avatarColorIndex() const override { return 2; }
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

/// A piece of peer text as the page gets it: an isolate of its own (U+2068 ... U+2069).
std::string iso(const std::string& text) {
    return "\u2068" + text + "\u2069";
}

class ChatLinesTest : public ::testing::Test {
protected:
    void SetUp() override {
        skin.selectSkin(u"classic");
        texts.selectLanguage(u"en");
    }

    ChatLines lines() {
        ChatLineServices services;
        services.skin = &skin;
        services.smileys = &smileys;
        services.avatars = &avatars;
        services.texts = &texts;
        services.now = [] { return makeLocalTime(2026, 12, 14, 9, 5, 0); };
        return ChatLines(services);
    }
    /// The classic template of the slot with its placeholders filled.
    std::string filled(SkinSlot slot, const std::string& sender, const std::string& message,
                       const std::string& avatar = std::string(), const std::string& color = std::string()) {
        return fillTemplate(skin.text(slot), {{u"%sender%", String::fromUtf8(sender)},
                                              {u"%message%", String::fromUtf8(message)},
                                              {u"%avatar%", String::fromUtf8(avatar)},
                                              {u"%color%", String::fromUtf8(color)}})
            .toUtf8();
    }

    SmileySetFolder folder{{":-)"}};
    SkinTemplates skin;
    SmileyTable smileys;
    AvatarStore avatars;
    LanguageTable texts;
    FakeChatPage page;
    Contact ann;
};

TEST_F(ChatLinesTest, LinesOfOneSenderShareAHeaderUntilAnotherKindOfLineComes) {
    ChatLines chat = lines();
    const std::string avatar = htmlImageUrl(getDefaultAvatarPath(2, 0)).toUtf8();
    ASSERT_FALSE(avatar.empty());
    chat.appendIncomingMessage(u"one", page, u"Ann Smith", &ann);
    chat.appendIncomingMessage(u"two", page, u"Ann Smith", &ann);
    chat.appendInfoLine(u"Ann is away", page, 0x777777);
    chat.appendInfoLine(u"Ann is back", page, 0xC00000);
    chat.appendIncomingMessage(u"three", page, u"Ann Smith", &ann);
    chat.appendIncomingMessage(u"four", page, u"Bob", &ann);

    ASSERT_EQ(page.lines.size(), 6u);
    EXPECT_EQ(page.lines[0].html, filled(SkinSlot::IncomingFirst, iso("Ann"), iso("one"), avatar));
    EXPECT_EQ(page.lines[1].html, "<div class='chat'><div class='msg Nth'>" + iso("two") + "</div></div>");
    EXPECT_EQ(page.lines[2].html,
              "<table class='break' width='100%' cellspacing='0' cellpadding='0'><tr><td style='font-size: "
              "1px'></td></tr></table><div class='info' style='color:#777777'>" + iso("Ann is away") + "</div>");
    EXPECT_EQ(page.lines[3].html, "<div class='info' style='color:#c00000'>" + iso("Ann is back") + "</div>");
    EXPECT_EQ(page.lines[4].html, filled(SkinSlot::IncomingFirst, iso("Ann"), iso("three"), avatar));
    EXPECT_EQ(page.lines[5].html, filled(SkinSlot::IncomingFirst, iso("Bob"), iso("four"), avatar));
    for (const FakeChatPage::Line& line : page.lines) {
        EXPECT_FALSE(line.keepBottom) << line.html;
    }
    EXPECT_EQ(page.last.sender, String::fromUtf8(iso("Bob")));
    EXPECT_EQ(page.last.text, String(u"four"));
    EXPECT_EQ(page.last.kind, LastMessageInfo::Incoming);
    EXPECT_EQ(page.last.stamp, makeLocalTime(2026, 12, 14, 9, 5, 0));
}

TEST_F(ChatLinesTest, OwnLinesAlwaysScrollAndFallBackToTheJidAndTheBlueAvatar) {
    ChatLines chat = lines();
    const std::string blue = htmlImageUrl(getDefaultAvatarPath(0, 0)).toUtf8();
    ASSERT_NE(blue, htmlImageUrl(getDefaultAvatarPath(2, 0)).toUtf8());
    chat.appendOutgoingMessage(u"hello", page, String(), u"me@example.org", String());
    chat.appendOutgoingMessage(u"again", page, String(), u"me@example.org", String());
    chat.appendIncomingMessage(u"hi", page, u"Ann", &ann);
    chat.appendOutgoingMessage(u"third", page, u"Me", u"me@example.org", u"not-a-hash");

    ASSERT_EQ(page.lines.size(), 4u);
    EXPECT_EQ(page.lines[0].html, filled(SkinSlot::OutgoingFirst, iso("me@example.org"), iso("hello"), blue));
    EXPECT_EQ(page.lines[1].html, "<div class='chat'><div class='msg Nth'>" + iso("again") + "</div></div>");
    EXPECT_EQ(page.lines[3].html, filled(SkinSlot::OutgoingFirst, iso("Me"), iso("third"), blue));
    EXPECT_TRUE(page.lines[0].keepBottom && page.lines[1].keepBottom && page.lines[3].keepBottom);
    EXPECT_EQ(page.last.kind, LastMessageInfo::Outgoing);
}

TEST_F(ChatLinesTest, PeerTextIsEscapedOnceAndPlaceholdersInItStayText) {
    ChatLines chat = lines();
    chat.appendIncomingMessage(u"%avatar% & <b>x</b> :-)", page, u"<i>O'Neil</i> Jr", &ann);
    chat.appendInfoLine(u"status: a < b & c", page, 0x777777);
    ASSERT_EQ(page.lines.size(), 2u);
    const std::string& message = page.lines[0].html;
    EXPECT_TRUE(contains(message, "<span class='salutation'>" + iso("&lt;i&gt;O&#39;Neil&lt;/i&gt;") + ": </span>"))
        << message;
    EXPECT_TRUE(contains(message, "%avatar% &amp; &lt;b&gt;x&lt;/b&gt; <img src='")) << message;
    EXPECT_FALSE(contains(message, "<b>x"));
    EXPECT_TRUE(contains(page.lines[1].html, ">" + iso("status: a &lt; b &amp; c") + "</div>"));
    // The record keeps the plain text; the sender as it was written, so runs compare like with like.
    EXPECT_EQ(page.last.text, String(u"status: a < b & c"));
}

TEST_F(ChatLinesTest, RoomLinesAndRoomEvents) {
    ChatLines chat = lines();
    chat.appendRoomLine(u"*hi* all", u"<Ann>", page, u"[9:04]", 0x808080, 0x0000FF, 0x000000, true);
    ASSERT_EQ(page.lines.size(), 1u);
    EXPECT_EQ(page.lines[0].html,
              "<div class='msg Nth'><span style=\"color:#808080;\">[9:04]</span> <span style=\"color:#0000ff;\">" +
                  iso("&lt;Ann&gt;") + "</span> <span style=\"color:#000000;\"><b>" + iso("<b>hi</b> all") +
                  "</b></span></div>");
    EXPECT_EQ(page.last.sender, String(u"<Ann>"));
    EXPECT_EQ(page.last.kind, LastMessageInfo::Incoming);

    struct Case {
        int kind;
        std::u16string extra;
        std::string line;  // empty: nothing is shown
        std::string color;
    };
    const Case cases[] = {
        // The nickname and the extra text are isolates of their own in the program's sentence, which is no
        // isolate itself: they stand at the line's outer level, as a message's sender and text do.
        {1, u"moderator", iso("Ann") + " has joined (" + iso("moderator") + ") ", "#5aa05a"},
        {1, u"", iso("Ann") + " has joined", "#5aa05a"},
        {2, u"gone", iso("Ann") + " has left", "#a0a05a"},
        {3, u"Annie", iso("Ann") + " is now known as " + iso("Annie"), "#5aa05a"},
        {3, u"", "", ""},
        {4, u"spam", iso("Ann") + " has been kicked off (" + iso("spam") + ") ", "#a0a05a"},
        {5, u"", iso("Ann") + " has been banned", "#a0a05a"},
        {0, u"x", "", ""},
        {6, u"x", "", ""},
    };
    for (const Case& c : cases) {
        page.lines.clear();
        chat.appendRoomEvent(u"Ann", c.kind, page, String(c.extra));
        if (c.line.empty()) {
            EXPECT_TRUE(page.lines.empty()) << c.kind;
            continue;
        }
        ASSERT_EQ(page.lines.size(), 1u) << c.kind;
        const std::string span = "<span style=\"color:" + c.color + ";\">";
        EXPECT_EQ(page.lines[0].html, "<div class='msg Nth'>" + span + "[9:05]</span> " + span + iso("") +
                                          "</span> " + span + c.line + "</span></div>")
            << c.kind;
    }
}

// Each line reads in the direction of its message (of the program's own words, for a sentence of the
// program's), or in the page's where that has no letter of a direction: never in that of a sender's name,
// which is an isolate of its own. A notice about a contact keeps each of the contact's pieces an isolate of
// its own, at the line's outer level, apart from the program's words.
TEST_F(ChatLinesTest, ALineTakesItsMessagesDirectionAndANoticeKeepsTheContactsPiecesApart) {
    ChatLines chat = lines();
    const struct {
        const char* name;
        std::function<void()> write;
        TextDirection direction;
    } cases[] = {
        {"a message", [&] { chat.appendIncomingMessage(u"hello", page, u"\u062F\u0627\u0648\u062F", &ann); },
         TextDirection::LeftToRight},
        {"a message in Hebrew",
         [&] { chat.appendIncomingMessage(u"\u05E9\u05DC\u05D5\u05DD", page, u"Ann", &ann); },
         TextDirection::RightToLeft},
        {"a message of digits", [&] { chat.appendOutgoingMessage(u"12 34", page, u"Me", u"", u""); },
         TextDirection::None},
        {"a room line of a nickname in Arabic",
         [&] {
             chat.appendRoomLine(u"hello from arabic nick", u"\u0645\u0631\u064A\u0645", page, u"[9:04]", 0,
                                 0, 0, false);
         },
         TextDirection::LeftToRight},
        {"a room event", [&] { chat.appendRoomEvent(u"\u0645\u0631\u064A\u0645", 1, page, String()); },
         TextDirection::LeftToRight},
        {"a notice", [&] { chat.appendInfoLine(u"\u05E9\u05DC\u05D5\u05DD", page, 0x777777); },
         TextDirection::RightToLeft},
        {"a notice about a contact",
         [&] {
             chat.appendInfoSentence(isolated(String(u"\u062F\u0627\u0648\u062F")) + String(u" is online"),
                                     page, 0x777777);
         },
         TextDirection::LeftToRight},
        {"a status line",
         [&] {
             chat.appendInfoSentence(isolated(String(u"Ann")) + String(u": ") + isolated(String(u"\u05D0")),
                                     page, 0);
         },
         TextDirection::None},
    };
    for (const auto& c : cases) {
        page.lines.clear();
        c.write();
        ASSERT_EQ(page.lines.size(), 1u) << c.name;
        EXPECT_EQ(page.lines[0].direction, c.direction) << c.name;
    }

    page.lines.clear();
    chat.appendInfoSentence(isolated(String(u"Eve\u202B")) + String(u" is online"), page, 0x777777);
    ASSERT_EQ(page.lines.size(), 1u);
    EXPECT_EQ(page.lines[0].html, filled(SkinSlot::Info, "", iso("Eve\u202B") + " is online", "", "#777777"));
}

// A long message shows its first part; the page holds the rest back, and nothing of it is lost.
TEST_F(ChatLinesTest, ALongMessageShowsItsFirstPartAndThePageHoldsTheRestBack) {
    ChatLines chat = lines();
    std::u16string text;
    for (int i = 0; i < 2000; ++i) {
        text += u"word ";
    }
    chat.appendIncomingMessage(String(text), page, u"Ann", &ann);
    EXPECT_EQ(page.last.text, String(text)) << "the record keeps the whole text";
    chat.appendInfoLine(String(std::u16string(kShownMessageLength, u'x')), page, 0x777777);
    ASSERT_EQ(page.lines.size(), 2u);
    ASSERT_EQ(page.heldBack.size(), 1u) << "a text of the shown length is shown whole";
    const std::string& html = page.lines[0].html;
    const size_t from = html.find("\u2068word");
    const size_t to = html.find("\u2069<a href=\"more\">more</a>");
    ASSERT_NE(from, std::string::npos) << html;
    ASSERT_NE(to, std::string::npos) << html;
    const std::string shown = html.substr(from + 3, to - from - 3);
    EXPECT_LE(shown.size(), static_cast<size_t>(kShownMessageLength));
    EXPECT_GE(shown.size(), static_cast<size_t>(kShownMessageLength * 3 / 4));
    // The page's break before the rest stands for the space the part ended before.
    EXPECT_EQ(String::fromUtf8(shown + " " + page.heldBack[0]), String(text));
}

// A link is whole or no link at the cut of a long message: an address the cut would split goes to the rest
// whole, and one longer than the part the page shows first is no link in either part.
TEST_F(ChatLinesTest, ALongMessageIsNeverCutInsideALink) {
    ChatLines chat = lines();
    const std::u16string words(kShownMessageLength - 20, u'w');
    const std::u16string address = u"https://example.org/" + std::u16string(60, u'a');
    chat.appendIncomingMessage(String(words + u" " + address + u" after"), page, u"Bob", &ann);
    ASSERT_EQ(page.heldBack.size(), 1u);
    EXPECT_FALSE(contains(page.lines.back().html, "<a href=\"https")) << "the first part holds no link";
    EXPECT_EQ(String::fromUtf8(page.heldBack.back()), String(address + u" after"));

    const std::u16string longAddress = u"https://example.org/" + std::u16string(4200, u'a');
    chat.appendIncomingMessage(String(longAddress), page, u"Bob", &ann);
    ASSERT_EQ(page.heldBack.size(), 2u);
    EXPECT_FALSE(contains(page.lines.back().html, "<a href=\"https")) << "a piece of an address is no link";
    EXPECT_TRUE(contains(page.lines.back().html, "\u2068https://example.org/aaa"));
    EXPECT_EQ(String::fromUtf8(page.heldBack.back()), String(longAddress.substr(kShownMessageLength)));
}

// A name in the program's sentence is one line, its break a space, so that the isolate the sentence puts it
// in ends where the program ends it: "has joined" reads in order after a name that ends in an override.
TEST_F(ChatLinesTest, ANameWithALineBreakStaysOneLineInTheProgramsSentences) {
    ChatLines chat = lines();
    chat.appendRoomEvent(u"Quux\n\u202E", ChatLines::Joined, page, String());
    chat.appendRoomEvent(u"Zed", ChatLines::NickChanged, page, u"Mallory\u2029\u202E");
    ASSERT_EQ(page.lines.size(), 2u);
    EXPECT_TRUE(contains(page.lines[0].html, iso("Quux \u202E") + " has joined</span>"))
        << page.lines[0].html;
    EXPECT_TRUE(
        contains(page.lines[1].html, iso("Zed") + " is now known as " + iso("Mallory \u202E") + "</span>"))
        << page.lines[1].html;
}

}  // namespace
}  // namespace quorvalen
