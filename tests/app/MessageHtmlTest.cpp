// Message text to chat-page HTML: links, smileys, emphasis and escaping, as golden HTML.
#include "support/StringPrinter.h"

#include "app/MessageHtml.h"
#include "base/BidiIsolation.h"
#include "data/HtmlTemplate.h"
#include "data/SmileySetFolder.h"
#include "data/SmileyTable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvalen {
namespace {

/// A link as the page gets it: its text a left-to-right embedding of its own (U+202A ... U+202C), as HTML.
std::string link(const std::string& href, const std::string& text) {
    return "<a href=\"" + href + "\">\u202A" + text + "\u202C</a>";
}

class MessageHtmlTest : public ::testing::Test {
protected:
    std::string html(const std::u16string& text) { return messageToHtml(String(text), smileys).toUtf8(); }
    /// The img element of smiley n, typed as code (as HTML).
    std::string image(int n, const std::string& code) {
        return "<img src='" + htmlImageUrl(smileys.getSmileyPath(n)).toUtf8() + "' alt=\"" + code + "\"/>";
    }

    SmileySetFolder folder{{":-)\t:)", ":-D", ";-)", ":3", "<3", "xD"}};
    SmileyTable smileys;
};

TEST_F(MessageHtmlTest, LinksEmphasisAndEscapingGiveTheseFragments) {
    struct Case {
        std::u16string text;
        std::string html;
    };
    const Case cases[] = {
        // The target loses the comma, the text keeps it, the space after stays outside the link.
        {u"see www.example.org, now", "see " + link("http://www.example.org", "www.example.org,") + " now"},
        {u"join talk@conference.example.org.",
         "join " + link("conference:talk@conference.example.org", "talk@conference.example.org.")},
        // A colon at the end is no part of the address either.
        {u"join lounge@conference.localhost: now",
         "join " + link("conference:lounge@conference.localhost", "lounge@conference.localhost:") + " now"},
        {u"HTTP://Example.org/A", link("HTTP://Example.org/A", "HTTP://Example.org/A")},
        {u"https://a.b/c?x=1&y=2", link("https://a.b/c?x=1&amp;y=2", "https://a.b/c?x=1&amp;y=2")},
        {u"a\nwww.x.org\nb", "a<br/>" + link("http://www.x.org", "www.x.org") + "<br/>b"},
        // Words that only look like addresses are text.
        {u"xhttp://a.b ftp://a.b www", "xhttp://a.b ftp://a.b www"},
        {u"one\ntwo's", "one<br/>two&#39;s"},
        // A paragraph separator breaks the line as a line feed does, also after a link and before
        // emphasis, and so do the information separators, which the page would lay out as ends of
        // paragraphs within the line; a carriage return and a next line are the spaces the page shows; the
        // page's frame units are no text.
        {u"www.x.org\u2029*b*", link("http://www.x.org", "www.x.org") + "<br/><b>b</b>"},
        {u"a\u001Cb\u001Dc\u001Ed", "a<br/>b<br/>c<br/>d"},
        {u"a\rb\u0085www.x.org", "a b " + link("http://www.x.org", "www.x.org")},
        // Every other white space but a no-break space is a space, as the page shows it.
        {u"a\tb\u2028www.x.org\u3000c\u000Bd", "a b " + link("http://www.x.org", "www.x.org") + " c d"},
        {u"a\uFDD0b\uFDD1",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD"},
        {u"*bold* and _it_", "<b>bold</b> and <i>it</i>"},
        {u"*a _b_ c*", "<b>a </b><i><b>b</b></i><b> c</b>"},
        {u"_a *b* c_", "<i>a </i><i><b>b</b></i><i> c</i>"},
        {u"2*3*4", "2*3*4"},
        {u"a * b *", "a <b> b </b>"},
        {u"**, __ and *open", "**, __ and *open"},
        {u"(*x*) no, *x*! yes", "(*x*) no, <b>x</b>! yes"},
        {u"<script>alert(\"1\")</script> & 'q'",
         "&lt;script&gt;alert(&quot;1&quot;)&lt;/script&gt; &amp; &#39;q&#39;"},
        {u"\U0001F600 ok", "\xF0\x9F\x98\x80 ok"},
        // A quote in a link word cannot leave the attribute.
        {u"http://x.org/'><script>",
         link("http://x.org/&#39;&gt;&lt;script&gt;", "http://x.org/&#39;&gt;&lt;script&gt;")},
        {u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html(c.text), c.html) << String(c.text).toUtf8();
    }
}

// What a link shows is what it opens: a direction mark in its word would lay out what follows it in another
// order than the address reads, and a format character or another default-ignorable one would not show at
// all, so the link ends there; and a word an override of the text before it lays out reversed is no link at
// all, nor one where its own embedding would go past the depth the page lays out (125 levels), where what the
// sender opened before decides how it reads. A mark beyond that depth does nothing: it hides no override.
TEST_F(MessageHtmlTest, ALinkEndsWhereThePageWouldShowItOtherwiseAndIsNoneWhereItShowsReversed) {
    std::u16string deep;        // 80 overrides, each with an embedding inside: the last override in effect
    std::u16string deepLast;    // 80 embeddings, each with an override inside: the last override in effect
    std::u16string embeddings;  // 70 embeddings, the last ones past the depth
    std::u16string closed;      // 70 isolates, each with an override, all ended again
    for (int i = 0; i < 80; ++i) {
        deep += u"\u202E\u202A";
        deepLast += u"\u202A\u202E";
    }
    for (int i = 0; i < 70; ++i) {
        embeddings += u"\u202A";
        closed = u"\u2067\u202E" + closed + u"\u2069";
    }
    struct Case {
        std::u16string text;
        std::string html;
    };
    const Case cases[] = {
        {u"url https://example.org/\u202Egnp.exe after",
         "url " + link("https://example.org/", "https://example.org/") + "\u202Egnp.exe after"},
        {u"www.x.org\u200F.evil", link("http://www.x.org", "www.x.org") + "\u200F.evil"},
        {u"a@conference.x\u2066y\u2069",
         link("conference:a@conference.x", "a@conference.x") + "\u2066y\u2069"},
        // Format characters the page does not show, visible ones, and other default-ignorable code points.
        {u"https://example.org/\u00ADsoft",
         link("https://example.org/", "https://example.org/") + "\u00ADsoft"},
        {u"https://example.org/\u2060wj\uFEFFbom",
         link("https://example.org/", "https://example.org/") + "\u2060wj\uFEFFbom"},
        {u"https://ex\u200Bample.org", link("https://ex", "https://ex") + "\u200Bample.org"},
        {u"www.a.org/x\u200Dy", link("http://www.a.org/x", "www.a.org/x") + "\u200Dy"},
        {u"www.a.org/\u0600x", link("http://www.a.org/", "www.a.org/") + "\u0600x"},
        {u"www.a.org/x\U000E0041y", link("http://www.a.org/x", "www.a.org/x") + "\U000E0041y"},
        {u"www.a.org/x\uFE0Fy\u3164", link("http://www.a.org/x", "www.a.org/x") + "\uFE0Fy\u3164"},
        {u"www.a.org/x\u00A0y", link("http://www.a.org/x", "www.a.org/x") + "\u00A0y"},
        // Characters drawn blank: a blank Braille pattern, the null notehead, the object replacement
        // character; and a backslash, which a browser takes for a slash. A character with no glyph shows as a
        // box.
        {u"https://google.com\u2800@evil.example/login",
         link("https://google.com", "https://google.com") + "\u2800@evil.example/login"},
        {u"www.a.org/x\U0001D159y", link("http://www.a.org/x", "www.a.org/x") + "\U0001D159y"},
        {u"www.a.org/x\uFFFCy", link("http://www.a.org/x", "www.a.org/x") + "\uFFFCy"},
        {u"www.a.org/x\u0378y", link("http://www.a.org/x\u0378y", "www.a.org/x\u0378y")},
        {u"https://good.example\\@evil.example/",
         link("https://good.example", "https://good.example") + "\\@evil.example/"},
        // The mark or character before the address: the word is no link.
        {u"\u202Ahttps://x.org", "\u202Ahttps://x.org"},
        {u"\u00ADwww.x.org", "\u00ADwww.x.org"},
        // Reversed by an override before it, ended before it, or one opened inside an isolate or embedding.
        {u"\u202Esee https://x.org/moc.lapyap", "\u202Esee https://x.org/moc.lapyap"},
        {u"\u202Esee\u202C https://x.org/a", "\u202Esee\u202C " + link("https://x.org/a", "https://x.org/a")},
        {u"\u202Esee \u2066https://x.org/a", "\u202Esee \u2066https://x.org/a\u2069"},
        {u"\u202Ex\u202B https://x.org/a", "\u202Ex\u202B " + link("https://x.org/a", "https://x.org/a")},
        {u"\u202Ex\nhttps://x.org/a", "\u202Ex\u202C<br/>" + link("https://x.org/a", "https://x.org/a")},
        // Past the depth the page lays out.
        {u"x " + deep + u" https://evil.example/moc.elgoog.www after",
         "x " + String(deep).toUtf8() + " https://evil.example/moc.elgoog.www after"},
        {deepLast + u" https://evil.example/moc", String(deepLast).toUtf8() + " https://evil.example/moc"},
        {embeddings + u" www.x.org", String(embeddings).toUtf8() + " www.x.org"},
        {closed + u" www.x.org", String(closed).toUtf8() + " " + link("http://www.x.org", "www.x.org")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html(c.text), c.html) << String(c.text).toUtf8().substr(0, 80);
    }
}

// An address with a right-to-left letter or an Arabic digit, which the page would run together with the
// digits and marks around it across its pieces, holds each piece (a label, a segment, a name or value of the
// query) as an isolate of its own inside its embedding, every piece of it, so that only the marks between
// them stand at the embedding's level; an address without one stays as it is. The isolates take two levels
// inside the link's embedding: where those would go past the depth the page lays out, the word is no link.
TEST_F(MessageHtmlTest, AnAddressWithRightToLeftLettersHoldsEachPieceAsAnIsolate) {
    const std::string fsi = "\u2068";
    const std::string pdi = "\u2069";
    const auto piece = [&](const std::string& text) { return fsi + text + pdi; };
    EXPECT_EQ(html(u"https://\u05D0.10.0.0.1.evil.example/"),
              link("https://\u05D0.10.0.0.1.evil.example/",
                   piece("https") + "://" + piece("\u05D0") + "." + piece("10") + "." + piece("0") + "." +
                       piece("0") + "." + piece("1") + "." + piece("evil") + "." + piece("example") + "/"));
    EXPECT_EQ(
        html(u"www.x.org/a?q=\u0661\u0662&r=s-t_u"),
        link("http://www.x.org/a?q=\u0661\u0662&amp;r=s-t_u",
             piece("www") + "." + piece("x") + "." + piece("org") + "/" + piece("a") + "?" + piece("q") +
                 "=" + piece("\u0661\u0662") + "&amp;" + piece("r") + "=" + piece("s-t_u")));
    EXPECT_EQ(html(u"https://example.org/\u00E9t\u00E9/1"),
              link("https://example.org/\u00E9t\u00E9/1", "https://example.org/\u00E9t\u00E9/1"));

    // 61 embeddings take the levels 2 to 122: a link's own embedding takes 124, where one of Latin letters
    // shows as its address, and the isolates of pieces of Hebrew would take 126, past the depth.
    const std::u16string deep(61, u'\u202A');
    EXPECT_EQ(html(deep + u" www.x.org/\u05E9"), String(deep).toUtf8() + " www.x.org/\u05E9");
    EXPECT_EQ(html(deep + u" www.x.org/a"),
              String(deep).toUtf8() + " " + link("http://www.x.org/a", "www.x.org/a"));
    const std::u16string shallower(60, u'\u202A');
    EXPECT_NE(html(shallower + u" www.x.org/\u05E9").find("<a href"), std::string::npos);
}

// A word that reads as an address shows as typed where it is no link: its smiley codes stay text, as they
// do in a link.
TEST_F(MessageHtmlTest, AnAddressThatIsNoLinkShowsAsTyped) {
    EXPECT_EQ(html(u"\u202Esee www.a.org/:-) :-)"), "\u202Esee www.a.org/:-) " + image(0, ":-)"));
}

// A page breaks a line at a line feed but lays the line out as one paragraph, where the marks a sender left
// open would run on past the break; a copy gives the break as a line feed, which ends them. Ended at the
// break on the page too, the line reads the same in both; a pop meant for what the break ended then ends
// nothing.
TEST(MessageHtmlLineBreaks, EveryMarkStillOpenEndsRightBeforeALineFeed) {
    const struct {
        const char16_t* text;
        const char16_t* ended;
    } cases[] = {
        {u"abc \u202Edef xyz\nghi jkl", u"abc \u202Edef xyz\u202C\nghi jkl"},
        {u"a \u2067b \u202Bc\nd\u2069 e", u"a \u2067b \u202Bc\u202C\u2069\nd\u2069 e"},
        {u"\u202Ea\u202C\nb", u"\u202Ea\u202C\nb"},
        {u"\u202Ea\n\n\u202Bb\nc", u"\u202Ea\u202C\n\n\u202Bb\u202C\nc"},
        {u"no marks\nhere", u"no marks\nhere"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(endedAtLineBreaks(String(c.text)), String(c.ended)) << String(c.text).toUtf8();
    }
    // Isolated for the page, the pop after the break that the break left ending nothing is dropped.
    EXPECT_EQ(isolatedMessageToHtml(String(u"a \u2067b\u2029c\u2069 d")).toUtf8(),
              String(u"\u2068a \u2067b\u2069<br/>c d\u2069").toUtf8());
}

TEST_F(MessageHtmlTest, SmileyCodesBecomePicturesOutsideLinks) {
    EXPECT_EQ(html(u"hi :-) and :):-D"),
              "hi " + image(0, ":-)") + " and " + image(0, ":)") + image(1, ":-D"));
    // The longer code wins where two start together; a code inside a link word stays part of the link.
    EXPECT_EQ(html(u";-) www.a.org/:-)"),
              image(2, ";-)") + " " + link("http://www.a.org/:-)", "www.a.org/:-)"));
    // Emphasis does not reach across a smiley.
    EXPECT_EQ(html(u"*a :-) b*"), "*a " + image(0, ":-)") + " b*");
}

// A code with a letter or digit in it is a smiley only apart from words and numbers; one of marks alone is
// one also right after a word.
TEST_F(MessageHtmlTest, CodesWithLettersOrDigitsArePicturesOnlyApartFromWordsAndNumbers) {
    const struct {
        std::u16string text;
        std::string html;
    } cases[] = {
        {u"seen at 08:37", "seen at 08:37"},
        {u"at 10:30, ratio 3:3, 8:3", "at 10:30, ratio 3:3, 8:3"},
        {u"localhost:3000 and http://a.b:3000/x",
         "localhost:3000 and " + link("http://a.b:3000/x", "http://a.b:3000/x")},
        {u":3", image(3, ":3")},
        {u"so :3, ok", "so " + image(3, ":3") + ", ok"},
        // A code refused where it first stands is still found later.
        {u"08:37 :3", "08:37 " + image(3, ":3")},
        {u"hi :) and thanks:)", "hi " + image(0, ":)") + " and thanks" + image(0, ":)")},
        {u"a:-Dog, :-D!", "a:-Dog, " + image(1, ":-D") + "!"},
        {u"i<3u, I <3 you", "i&lt;3u, I " + image(4, "&lt;3") + " you"},
        {u"xDxD (xD)", "xDxD (" + image(5, "xD") + ")"},
        {u"\u00fcber:3 \u0434\u043e\u043c:3",
         "\xC3\xBC"
         "ber:3 \xD0\xB4\xD0\xBE\xD0\xBC:3"},
        // Characters beyond the first plane are judged whole: a letter holds the code back, an emoji
        // does not.
        {u"\U0001D400:3 \U0001F600:3", "\xF0\x9D\x90\x80:3 \xF0\x9F\x98\x80" + image(3, ":3")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(html(c.text), c.html) << String(c.text).toUtf8();
    }
}

TEST_F(MessageHtmlTest, TwentySmileysOfOnePieceArePicturesAndTheRestStaysText) {
    std::u16string text;
    for (int i = 0; i < 25; ++i) {
        text += u":-)";
    }
    std::string expected;
    for (int i = 0; i < 20; ++i) {
        expected += image(0, ":-)");
    }
    EXPECT_EQ(html(text), expected + ":-):-):-):-):-)");
}

// The bound is per message: every link word starts a new piece, which must not renew the smileys' count.
TEST_F(MessageHtmlTest, OneMessageMakesAtMostTwentyPicturesAndFiftyLinks) {
    std::u16string text;
    for (int i = 0; i < 5000; ++i) {
        text += u"www.a.invalid :-) ";
    }
    const std::string result = html(text);
    auto count = [&](const std::string& part) {
        int n = 0;
        for (size_t at = result.find(part); at != std::string::npos; at = result.find(part, at + 1)) {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("<img "), kMaxSmileysPerMessage);
    EXPECT_EQ(count("<a href="), kMaxLinksPerMessage);
    // What is past the bounds stays as text: the last words are plain.
    EXPECT_EQ(result.substr(result.size() - 36), "www.a.invalid :-) www.a.invalid :-) ");
}

TEST(MessageHtmlShownLength, CutsBeforeABreakNearTheLimitNeverInsideACharacter) {
    const std::u16string words = u"aaaa bbbb\ncccc dddd";  // 19 units: breaks at 4, 9 and 14
    const std::u16string word(12, u'x');
    std::u16string pair = std::u16string(7, u'y') + u"\U0001F600" + u"zz";  // the pair at 7 and 8
    const struct {
        std::u16string text;
        int limit;
        int shown;
    } cases[] = {
        {words, 40, 19},                   // short enough: whole
        {words, 19, 19}, {words, 16, 14},  // the space at 14 lies in the last quarter of 16
        {words, 10, 9},                    // the line feed at 9
        {words, 8, 8},                     // no break in the last quarter (6..8): cut there
        {word, 8, 8},    {pair, 8, 7},     // 8 would split the pair
        {pair, 9, 9},    {u"", 5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownLength(String(c.text), c.limit), c.shown) << String(c.text).toUtf8() << " " << c.limit;
    }
}

// A link is whole or no link: where the cut would split an address a part can show whole, the part ends
// before it (its word goes to the rest whole); an address longer than a part is cut wherever it stands, and
// its pieces are no links. An isolate a sentence of the program's opens before a piece counts as no part of
// the word. A text longer than a part shows more than nothing, also where it starts with a break.
TEST(MessageHtmlShownLength, NeverCutsALinkThatAPartCanShowWhole) {
    const struct {
        std::u16string text;
        int limit;
        int shown;
    } cases[] = {
        {u"see www.x.org/abcdefgh", 20, 3},
        {u"see \u2068a@conference.x.org\u2069", 20, 3},
        {u"see https://x.org/abcdef", 20, 3},    // the address fills a part
        {u"see https://x.org/abcdefg", 20, 20},  // one longer than a part
        {u"hello https://example.org/abcdefghijklmnop end", 20, 20},
        {u"https://example.org/aaaaaaaaaaaaaaaaa", 20, 20},
        {u" www.x.org/abcdefghij", 20, 1},
        // No link in the word, or the cut after the link's end: cut as before.
        {u"see example.org/abcdefghijklmnop", 20, 20},
        {u"see www.x.org\u202Eabcdefghijklmnop", 20, 20},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownLength(String(c.text), c.limit), c.shown) << String(c.text).toUtf8();
    }
    EXPECT_TRUE(cutsWord(String(u"abc def"), 2));
    EXPECT_FALSE(cutsWord(String(u"abc def"), 3));
    EXPECT_FALSE(cutsWord(String(u"abc\u2029def"), 4));
    EXPECT_FALSE(cutsWord(String(u"abc"), 3));
}

// The pieces of a word cut in two are no links: the part a page shows first ends with the first piece of an
// address longer than a part, and the part after the "more" link starts with the rest of it.
TEST_F(MessageHtmlTest, APieceOfAWordCutInTwoIsNoLink) {
    EXPECT_EQ(isolatedMessageToHtml(u"see https://example.org/aaa", smileys, WordCut{false, true}).toUtf8(),
              "\u2068see https://example.org/aaa\u2069");
    EXPECT_EQ(isolatedMessageToHtml(u"https://x.org/ rest", smileys, WordCut{true, false}).toUtf8(),
              "\u2068https://x.org/ rest\u2069");
    EXPECT_EQ(isolatedMessageToHtml(u"www.x.org and www.y.org", smileys, WordCut{true, true}).toUtf8(),
              "\u2068www.x.org and www.y.org\u2069");
    EXPECT_EQ(isolatedMessageToHtml(u"www.x.org www.y.org www.z.org", smileys, WordCut{true, true}).toUtf8(),
              "\u2068www.x.org " + link("http://www.y.org", "www.y.org") + " www.z.org\u2069");
}

// A sentence of the program's: the isolates it puts around the pieces of a peer's text are no part of a link
// (a status that is an address is a link), a piece's own marks still are (its override before an address
// makes it none), and a piece's marks end at its own line breaks, never the isolate the program put around
// it: the program's words after it read in order. The bounds on links hold for the whole sentence.
TEST_F(MessageHtmlTest, ASentencesPiecesAreConvertedEachInTheIsolateTheProgramPutItIn) {
    const auto sentence = [&](const String& text) { return sentenceToHtml(text, smileys).toUtf8(); };
    EXPECT_EQ(sentence(isolatedName(u"Bob") + String(u": ") + isolated(u"https://example.org/status")),
              "\u2068Bob\u2069: \u2068" + link("https://example.org/status", "https://example.org/status") +
                  "\u2069");
    EXPECT_EQ(sentence(isolated(u"Bob") + String(u": ") + isolated(u"\u202Ehttps://example.org/moc")),
              "\u2068Bob\u2069: \u2068\u202Ehttps://example.org/moc\u2069");
    EXPECT_EQ(sentence(isolated(u"Zed\n\u202E") + String(u" is online")),
              "\u2068Zed<br/>\u202E\u2069 is online");
    EXPECT_EQ(sentence(isolated(u"a \u2067b\nc\u2069 d") + String(u" *is* here")),
              "\u2068a \u2067b\u2069<br/>c d\u2069 <b>is</b> here");

    String addresses;
    for (int i = 0; i < kMaxLinksPerMessage + 10; ++i) {
        addresses += isolated(u"www.a.invalid") + String(u" and ");
    }
    const std::string html = sentence(addresses);
    int links = 0;
    for (size_t at = html.find("<a href="); at != std::string::npos; at = html.find("<a href=", at + 1)) {
        ++links;
    }
    EXPECT_EQ(links, kMaxLinksPerMessage);
}

// A long text shown part by part: every part shows more than nothing, the parts together are the text (each
// break between two parts standing for the space or line feed the part before ended at), and a word longer
// than a part is cut wherever it stands, its pieces no links.
TEST_F(MessageHtmlTest, ALongTextShowsPartByPartUntilThePartsTogetherAreTheText) {
    const std::u16string address = u"https://example.org/" + std::u16string(4200, u'a');
    const struct {
        std::u16string text;
        int parts;
    } cases[] = {
        {u"hello " + address + u" end", 2},
        {u"hello\n\n" + address, 2},
        {u" " + address, 2},
        {std::u16string(3990, u'w') + u" www.example.org/" + std::u16string(30, u'b') + u" c", 2},
    };
    for (const auto& c : cases) {
        HeldText held;
        held.text = String(c.text);
        std::u16string shown;
        int parts = 0;
        for (std::optional<HeldText> next = held; next.has_value() && parts < 10; ++parts) {
            const HeldText current = *next;
            const TextPart part = nextPart(current, smileys);
            EXPECT_NE(part.html, String(u"\u2068\u2069")) << "part " << parts << " shows nothing";
            next = part.rest;
            const int length = current.text.length() - (next ? next->text.length() : 0);
            std::u16string piece = current.text.units().substr(0, static_cast<std::size_t>(length));
            shown += piece;
            EXPECT_LT(part.html.indexOf(String(u"<a href=\"https://example.org/aaa")), 0)
                << "a piece of the long address is no link";
        }
        EXPECT_EQ(parts, c.parts) << String(c.text).toUtf8().substr(0, 20);
        EXPECT_EQ(String(shown), String(c.text)) << String(c.text).toUtf8().substr(0, 20);
    }
}

// The rest of a sentence of the program's cut inside a piece of a peer's text opens again the isolates open
// at the cut, each in the direction it took whole, so that the pop the program ended the piece with ends it
// and its words after it stand outside, where they read in order.
TEST_F(MessageHtmlTest, TheRestOfASentenceOpensAgainTheIsolatesOpenAtTheCut) {
    const std::u16string text = std::u16string(4049, u'x') + u"\u202E";
    const String sentence = isolated(String(text)) + String(u" [Error ") + isolated(u"406") + String(u"]");
    HeldText held;
    held.text = sentence;
    held.sentence = true;
    const TextPart first = nextPart(held, smileys);
    ASSERT_TRUE(first.rest.has_value());
    EXPECT_TRUE(first.rest->sentence);
    EXPECT_TRUE(first.rest->startsInWord);
    EXPECT_EQ(first.rest->text.charAt(0), u'\u2066')
        << "the isolate of Latin letters opens again left to right";
    const TextPart rest = nextPart(*first.rest, smileys);
    EXPECT_FALSE(rest.rest.has_value());
    EXPECT_EQ(rest.html.toUtf8(), "\u2066" + std::string(50, 'x') +
                                      "\u202E\u2069 [Error \u2068"
                                      "406\u2069]");

    // Nested: the peer's own isolate open at the cut too, and a piece of Arabic opening again right to left.
    const String nested =
        isolated(String(u"\u0645 " + std::u16string(3995, u'y') + u" \u2066ab cd\u2069 e")) +
        String(u" is online");
    EXPECT_EQ(reopenedIsolates(nested, 4000).toUtf8(), "\u2067\u2066");
    EXPECT_EQ(reopenedIsolates(nested, 3999).toUtf8(), "\u2067");
}

TEST_F(MessageHtmlTest, SplitLinksKeepsTheTextAroundLinksInItsOwnPieces) {
    const Vector<ChatMessageElement> pieces = splitLinks(u"see www.example.org, now");
    ASSERT_EQ(pieces.count(), 3);
    EXPECT_EQ(pieces[0].text, String(u"see "));
    EXPECT_TRUE(pieces[0].link.isEmpty());
    EXPECT_EQ(pieces[1].text, String(u"www.example.org,"));
    EXPECT_EQ(pieces[1].link, String(u"http://www.example.org"));
    EXPECT_EQ(pieces[2].text, String(u" now"));
    EXPECT_TRUE(pieces[2].link.isEmpty());
}

TEST(MessageHtmlEmptySet, WithoutSmileysCodesStayText) {
    SmileySetFolder folder{std::vector<std::string>{}};
    SmileyTable smileys;
    EXPECT_EQ(messageToHtml(u"hi :-)", smileys), String(u"hi :-)"));
}

}  // namespace
}  // namespace quorvalen
