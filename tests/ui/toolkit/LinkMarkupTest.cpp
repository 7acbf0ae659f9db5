/*
 * Converts message markup with linkMarkupToHtml, loads the result into a QTextDocument and
 * compares what a reader would see with the expected text and links. Going through Qt's own rich
 * text parser means the tests depend on the rendered outcome and not on the exact HTML, so the
 * converter may change its escaping or tags as long as the rendering stays the same.
 */
#include "ui/toolkit/LinkMarkup.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <string>
#include <utility>
#include <vector>

using namespace quorvalen;

namespace {

using Links = std::vector<std::pair<std::string, std::string>>;  // link text, URL

/// What a reader sees of the rich text: its plain text and its links, in order.
struct Rendered {
    std::string text;
    Links links;
};

// Walks every fragment of every block and keeps those with an anchor format. A fragment is a run
// of text in one format, so a link with mixed formatting inside would give several entries.
Rendered render(const QString& html) {
    QTextDocument document;
    document.setHtml(html);
    Rendered out;
    out.text = document.toPlainText().toStdString();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // An anchor without an address still counts, which is how "<a>bare</a>" gives the pair
            // "bare" and "".
            if (fragment.charFormat().isAnchor()) {
                out.links.emplace_back(fragment.text().toStdString(),
                                       fragment.charFormat().anchorHref().toStdString());
            }
        }
    }
    return out;
}

TEST(LinkMarkup, LinksBecomeLinksAndEverythingElseStaysPlainText) {
    struct Case {
        const char16_t* markup;
        const char* text;
        Links links;
    };
    // Tags other than links, unquoted addresses and a tag that is never closed have to come out as
    // literal text. A link without its end tag runs to the end of the text.
    const Case cases[] = {
        {u"Wrong password for <b>bob</b> & co", "Wrong password for <b>bob</b> & co", {}},
        {u"See <a href=\"https://example.org/help?a=1&b=2\">help</a> now",
         "See help now",
         {{"help", "https://example.org/help?a=1&b=2"}}},
        {u"<A HREF='mailto:x@example.org'>mail</A> or <a href=\"https://a.example\">web</a>",
         "mail or web",
         {{"mail", "mailto:x@example.org"}, {"web", "https://a.example"}}},
        {u"<a id=\"one\" href=\"https://b.example\">both</a>", "both", {{"both", "https://b.example"}}},
        {u"<a>bare</a>", "bare", {{"bare", ""}}},
        {u"left <a href=\"https://c.example\">open to the end",
         "left open to the end",
         {{"open to the end", "https://c.example"}}},
        {u"<a href=\"x\"><script>alert(1)</script></a>",
         "<script>alert(1)</script>",
         {{"<script>alert(1)</script>", "x"}}},
        {u"<a href=\"x\" onclick=\"y\">t</a>", "t", {{"t", "x"}}},
        {u"<abbr>x</abbr> <a href=x>unquoted</a> <a href=\"never closed",
         "<abbr>x</abbr> <a href=x>unquoted</a> <a href=\"never closed",
         {}},
        {u"<a href=\"\"><img src=x></a>", "<img src=x>", {{"<img src=x>", ""}}},
        {u"two\nlines  and  spaces", "two\nlines  and  spaces", {}},
        {u"", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.markup).toUtf8());
        const Rendered rendered = render(linkMarkupToHtml(String(c.markup)));
        EXPECT_EQ(rendered.text, c.text);
        EXPECT_EQ(rendered.links, c.links);
    }
}

}  // namespace
