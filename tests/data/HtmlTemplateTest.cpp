/*
 * Checks how a template's placeholders are replaced by values, and how a picture's path becomes a
 * URL that can stand inside an HTML attribute. Both tests run tables of inputs and expected texts,
 * comparing them as UTF-8.
 */
#include "data/HtmlTemplate.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <vector>

namespace quorvalen {
namespace {

String u16(const char16_t* text) {
    return String(text);
}

TEST(HtmlTemplate, FillsEveryPlaceholderOnceAndNeverSearchesValues) {
    struct Case {
        const char* name;
        const char16_t* text;
        std::vector<TemplateValue> values;
        const char16_t* expected;
    };
    // In the first case the search goes on behind the inserted value, so the sender's "%message%"
    // survives while the template's own becomes "hi". Replacing one placeholder after the other
    // over the whole text would give "<b>hi</b>: hi". The second case catches the same mistake
    // made in the opposite order.
    const Case cases[] = {
        {"value naming a later placeholder stays literal",
         u"<b>%sender%</b>: %message%",
         {{u16(u"%sender%"), u16(u"%message%")}, {u16(u"%message%"), u16(u"hi")}},
         u"<b>%message%</b>: hi"},
        {"value naming an earlier placeholder stays literal",
         u"%a% %b%",
         {{u16(u"%a%"), u16(u"x")}, {u16(u"%b%"), u16(u"%a%")}},
         u"x %a%"},
        {"every occurrence", u"%m%|%m%|%m%", {{u16(u"%m%"), u16(u"v")}}, u"v|v|v"},
        {"longer placeholder wins where both start",
         u"%message%/%messageColor%",
         {{u16(u"%message%"), u16(u"M")}, {u16(u"%messageColor%"), u16(u"#000000")}},
         u"M/#000000"},
        {"unknown and half placeholders stay",
         u"%x% 100% %message",
         {{u16(u"%message%"), u16(u"M")}},
         u"%x% 100% %message"},
        {"empty placeholder is ignored", u"abc", {{String(), u16(u"!")}}, u"abc"},
        {"empty value removes the placeholder", u"[%v%]", {{u16(u"%v%"), String()}}, u"[]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fillTemplate(String(c.text), c.values).toUtf8(), String(c.expected).toUtf8()) << c.name;
    }
}

TEST(HtmlTemplate, ImageUrlsCannotLeaveTheirAttribute) {
    struct Case {
        const char16_t* path;
        const char* url;
    };
    // A percent sign in the path turns into %25, and é into its two UTF-8 bytes, %C3%A9. Only
    // absolute paths get the file scheme; a relative path stays relative and an empty one stays
    // empty.
    for (const Case& c :
         {Case{u"/home/ann/.local/share/a.png", "file:///home/ann/.local/share/a.png"},
          Case{u"/tmp/it's <x> & \"y\".png", "file:///tmp/it%27s%20%3Cx%3E%20%26%20%22y%22.png"},
          Case{u"/tmp/100%/é.png", "file:///tmp/100%25/%C3%A9.png"},
          Case{u"images/a b.png", "images/a%20b.png"}, Case{u"", ""}}) {
        const String url = htmlImageUrl(String(c.path));
        EXPECT_EQ(url.toUtf8(), c.url);
        // Only the file URLs here start with 'f'. They are decoded again to show that the escaping
        // loses nothing; the empty URL is skipped because its first character is the terminator.
        if (c.url[0] == 'f') {
            EXPECT_EQ(QUrl(QString::fromUtf8(c.url)).toLocalFile().toStdString(), String(c.path).toUtf8());
        }
    }
}

}  // namespace
}  // namespace quorvalen
