/*
 * Checks the XML reader, in which an XmlElement is a view of a range in someone else's buffer and
 * an XmlDocument is an element that owns its text. Look-ups such as name(), attribute() and
 * child() scan the view on demand, while nextChild() and the primitives move a cursor kept in the
 * element. Positions are indexes from the start of the buffer, not of the view. Much of the input
 * is cut short or malformed on purpose, because a view may end before its element does.
 */
#include "base/String.h"
#include "base/XmlDocument.h"
#include "base/XmlElement.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quorvalen;

namespace {

std::u16string text(const String& s) {
    return s.units();
}

// A view over a whole literal.
XmlElement over(const std::u16string& s) {
    // The view keeps the pointer, so s must outlive it and keep its contents.
    return XmlElement(s.data(), 0, static_cast<int>(s.size()));
}

TEST(XmlElementTest, NameAttributesAndText) {
    XmlDocument a(String(u"<a x='1' y=\"2\" gt='>' e='&lt;&amp;&#38;'>t</a>"));
    EXPECT_EQ(text(a.name()), u"a");
    EXPECT_EQ(text(a.attribute("x")), u"1");
    EXPECT_EQ(text(a.attribute("y")), u"2");
    EXPECT_EQ(text(a.attribute("gt")), u">");  // read as a value here, though it ends the start tag for text
    // Only the named entities are decoded; the numeric "&#38;" stays as written.
    EXPECT_EQ(text(a.attribute("e")), u"<&&#38;");
    EXPECT_EQ(text(a.attribute("z")), u"");
    EXPECT_EQ(text(a.attribute(String(u"x"))), u"1");

    struct Case {
        std::u16string xml, text;
    };
    // text() gives the units between the start tag and the next tag, with entities decoded. It is
    // empty if a child or comment comes first, or if the view ends before another tag begins.
    const Case texts[] = {
        {u"<a>t</a>", u"t"},
        {u"<a><b/>t</a>", u""},  // the first thing inside is a child
        {u"<a/>", u""},
        {u"<a>x &amp; y &#38; z</a>", u"x & y &#38; z"},
        {u"<a>&amp</a>", u"&amp"},  // no ";"
        {u"<a>&gt;&lt;&quot;&apos;&amp;amp;</a>", u"><\"'&amp;"},
        {u"<a> spaced </a>", u" spaced "},
        {u"<a></a>", u""},
        {u"<a><!-- c -->t</a>", u""},
        {u"<a>t", u""},  // no end tag in the view
        {u"  <a>t</a>", u"t"},
        {u"<a>t</b>", u"t"},  // the end tag is not checked to be the element's own
    };
    for (const Case& c : texts) {
        EXPECT_EQ(text(over(c.xml).text()), c.text) << String(c.xml).toUtf8();
        EXPECT_EQ(over(c.xml).getText(), over(c.xml).text());
    }
}

TEST(XmlElementTest, PrefixesAndLocalNames) {
    XmlDocument s(String(u"<s:x xmlns:s=\"u1\" xmlns=\"u2\" xml:lang='en' a:t='p' t='q'/>"));
    EXPECT_EQ(text(s.name()), u"x");
    // A name asked for without a prefix matches an attribute in two ways: by the part after the
    // colon, as "lang" finds xml:lang, or as "xmlns" does for xmlns:s. The first match in document
    // order wins, so "t" gives a:t's value and not the plain t's.
    EXPECT_EQ(text(s.attribute("xmlns")), u"u1");  // the first xmlns-like declaration
    EXPECT_EQ(text(s.attribute("xmlns:s")), u"u1");
    EXPECT_EQ(text(s.attribute("xml:lang")), u"en");
    EXPECT_EQ(text(s.attribute("lang")), u"en");
    EXPECT_EQ(text(s.attribute("t")), u"p");
    // A name asked for with a prefix must match in full; the local part alone is not enough.
    EXPECT_EQ(text(s.attribute("b:t")), u"");

    const std::pair<std::u16string, std::u16string> names[] = {
        {u"stream:features", u"features"},
        {u"a:b:c", u"b:c"},
        {u"xmlns:stream", u"xmlns"},
        {u"plain", u"plain"},
        {u":x", u"x"},
        {u"", u""},
    };
    for (const auto& [name, local] : names) {
        EXPECT_EQ(text(xmlLocalName(String(name))), local);
    }

    XmlDocument iq(String(u"<iq><y:q/><q/></iq>"));
    // Elements follow the same rule: "q" finds y:q because it comes before the plain q.
    EXPECT_EQ(text(iq.child("q").toString()), u"<y:q/>");
    EXPECT_EQ(text(iq.child("y:q").toString()), u"<y:q/>");
    EXPECT_TRUE(iq.child("z:q").isNull());
}

TEST(XmlElementTest, AttributeScanningEdges) {
    struct Case {
        std::u16string xml, wanted, value;
    };
    // Either quote may enclose a value and the other kind may appear inside it. Comments and the
    // XML declaration ahead of the element are passed over, so their contents are not taken for
    // attributes.
    const Case cases[] = {
        {u"<a x = '1'/>", u"x", u"1"},
        {u"<a\n\tx='1'\ny='2'>", u"y", u"2"},
        {u"<a x='a\"b' y=\"c'd\"/>", u"y", u"c'd"},
        {u"<a x='1'/>", u"a", u""},     // the tag name is not an attribute
        {u"<a x y='2'/>", u"x", u"2"},  // no "=": the next "=" (y's) counts, and its value with it
        {u"<a/>", u"x", u""},
        {u"<a x='1", u"x", u""},     // value never closed
        {u"</a x='1'>", u"x", u""},  // an end tag has no attributes
        {u"<!-- <b x='c'> --><a x='1'/>", u"x", u"1"},
        {u"<?xml version='1.0'?><a x='1'/>", u"x", u"1"},
        {u"<a x=1 y='2'/>", u"y", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text(over(c.xml).attribute(String(c.wanted))), c.value) << String(c.xml).toUtf8();
    }
}

TEST(XmlElementTest, ChildrenInOrderWithTheirLeadingText) {
    const std::u16string xml = u"<a>\n <b/>\n <c>1</c>\n</a>";
    XmlElement a = over(xml);
    XmlElement child;
    // Each child view starts where the previous one ended, which is why toString() includes the
    // line break and space before the tag.
    ASSERT_TRUE(a.nextChild(child));
    EXPECT_EQ(text(child.toString()), u"\n <b/>");
    EXPECT_EQ(text(child.name()), u"b");
    ASSERT_TRUE(a.nextChild(child));
    EXPECT_EQ(text(child.toString()), u"\n <c>1</c>");
    EXPECT_EQ(text(child.text()), u"1");
    EXPECT_FALSE(a.nextChild(child));
    // The failed call also resets the output, so a caller cannot go on using the last child by
    // mistake.
    EXPECT_TRUE(child.isNull());
    EXPECT_FALSE(a.nextChild(child));

    XmlElement fresh = over(xml);  // a fresh copy iterates again
    ASSERT_TRUE(fresh.nextChild(child));
    EXPECT_EQ(text(child.name()), u"b");

    // In the last of these the child b is never closed, so it does not count as a child.
    const std::u16string noChildren[] = {u"<a/>", u"<a></a>", u"<a>text</a>", u"<a>", u"", u"<a><b></a>"};
    for (const std::u16string& x : noChildren) {
        XmlElement e = over(x);
        EXPECT_FALSE(e.nextChild(child)) << String(x).toUtf8();
        EXPECT_TRUE(e.child("b").isNull()) << String(x).toUtf8();
    }

    const std::u16string nested = u"<r><x><x/></x><y a='1'><x/></y><y a='2'/><!-- c --><z>t</z></r>";
    XmlElement r = over(nested);
    EXPECT_EQ(text(r.child("y").attribute("a")), u"1");
    EXPECT_EQ(text(r.child("z").text()), u"t");
    // Same-named tags are counted: the inner <x/> closes itself, and the </x> after it ends the
    // outer element.
    EXPECT_EQ(text(r.child("x").toString()), u"<x><x/></x>");
    std::vector<std::u16string> names;
    // The child() calls above did not move the iteration, so this loop still begins at the first
    // x.
    for (XmlElement e; r.nextChild(e);) {
        names.push_back(e.name().units());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"x", u"y", u"y", u"z"}));
}

TEST(XmlElementTest, FindElementEnd) {
    struct Case {
        std::u16string xml;
        int end;
    };
    // The result is normally the index just past the element: 3 + 4 + 8 + 4 units make 19 in the
    // first row. It is -1 while the element is incomplete and -2 if an end tag comes first. A
    // stream:stream start tag counts as complete by itself, since its end tag arrives only when
    // the stream closes.
    const Case cases[] = {
        {u"<a><a/><a>x</a></a>rest", 19},
        {u"<a><a>x</a>", -1},
        {u"</a>", -2},
        {u"  </stream:stream>", -2},
        {u"<stream:stream to='x'>", 22},
        {u"<stream:stream to='x'><features/>", 22},
        {u"<a", -1},
        {u"<a ", -1},
        {u"<a/", -1},
        {u"<a/>tail", 4},
        {u" \n\t", -1},
        {u"", -1},
        {u"<", -1},
        {u"<!-- c --><a/>", 14},
        {u"<?xml version='1.0'?><a/>", 25},
        {u"<!-- c -->", -1},
        {u"<?xml", -1},
        {u"<a><!-- </a> --></a>", 20},
        {u"<a><b></a></b></a>", 10},  // only same-named tags count
        {u"<a></a >", 7},             // white space in the end tag: the index of ">"
        {u"<ab><a></a></ab>", 16},
        {u"<a:b><b></b></a:b>", 18},
        {u"<a><ab/></a>", 12},
        {u"<message><body>x</body></message><iq/>", 33},
    };
    for (const Case& c : cases) {
        XmlElement e = over(c.xml);
        EXPECT_EQ(e.findElementEnd(0), c.end) << String(c.xml).toUtf8();
    }
    // From an index inside the buffer, and from past the end.
    const std::u16string two = u"<a/><b>x</b>";
    XmlElement e = over(two);
    // The <b> element is 8 units long and starts at 4, so the result 12 is a position in the
    // buffer, not a length.
    EXPECT_EQ(e.findElementEnd(4), 12);
    EXPECT_EQ(e.findElementEnd(12), -1);
    EXPECT_EQ(e.findElementEnd(100), -1);
}

TEST(XmlElementTest, FindElementEndBackward) {
    struct Case {
        std::u16string xml;
        int lowest;
        int result;
    };
    // Searches from the end for the closing tag and gives the index of its ">", as 14 in the first
    // row, whose text has 15 units. A self-closed element or a stream:stream start tag gives the
    // index past the ">" instead. A ">" below lowest is not reported, and a lowest before the
    // view, such as -100, is accepted.
    const Case cases[] = {
        {u"<a>..</b>..</a>", 0, 14},
        {u"<ab>...</ba>", 0, -1},
        {u"<ab>...</bb>", 0, -1},
        {u"<a>x</a>", 7, 7},
        {u"<a>x</a>", 8, -1},     // the ">" lies before the newly read units
        {u"<a><a>x</a>", 0, 10},  // a nested end tag is found: only a hint
        {u"<a/>", 0, 4},
        {u"</a>", 0, -2},
        {u"<stream:stream>", 0, 15},
        {u"<a>", 0, -1},
        {u"<a></a>", -100, 6},
        {u"<a", 0, -1},
    };
    for (const Case& c : cases) {
        XmlElement e = over(c.xml);
        EXPECT_EQ(e.findElementEndBackward(0, c.lowest), c.result)
            << String(c.xml).toUtf8() << " " << c.lowest;
    }
}

TEST(XmlElementTest, TheZeroViewAnswersEmpty) {
    XmlElement none;
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(none.toString().isEmpty());
    EXPECT_TRUE(none.name().isEmpty());
    EXPECT_TRUE(none.text().isEmpty());
    EXPECT_TRUE(none.attribute("x").isEmpty());
    EXPECT_TRUE(none.child("x").isNull());
    // Look-ups on a null element give null or empty results, so a chain needs no check at each
    // step.
    EXPECT_TRUE(none.child("x").child("y").attribute("z").isEmpty());
    XmlElement child;
    EXPECT_FALSE(none.nextChild(child));
    EXPECT_EQ(none.findElementEnd(0), -1);
    EXPECT_EQ(none.findElementEndBackward(0, 0), -1);
    EXPECT_EQ(none.readChar(), -1);
    EXPECT_EQ(none.skipToTag(), -1);
    EXPECT_TRUE(XmlDocument(String()).isNull());
    // A null buffer makes the view null whatever range is given.
    EXPECT_TRUE(XmlElement(nullptr, 0, 5).isNull());
}

TEST(XmlElementTest, ScansStayInsideTheView) {
    // The buffer goes on past the view with what would complete each look-up.
    const std::u16string buffer = u"<a x='1'><b>t</b></a><c/>";
    const int cut = 12;  // "<a x='1'><b>"
    XmlElement view(buffer.data(), 0, cut);
    EXPECT_EQ(view.findElementEnd(0), -1);
    // The <b> start tag is inside the view but its end tag is not, so there is no complete child
    // to return.
    EXPECT_TRUE(view.child("b").isNull());
    EXPECT_EQ(text(XmlElement(buffer.data(), 0, 7).attribute("x")), u"");  // value cut by the view
    // Units 9 to 12 are "<b>t", with no end tag begun. The next line's range goes up to 15 and
    // holds "<b>t</b": the tag's start is enough to end the text, even without its ">".
    EXPECT_EQ(text(XmlElement(buffer.data(), 9, 13).text()), u"");
    EXPECT_EQ(text(XmlElement(buffer.data(), 9, 16).text()), u"t");
    EXPECT_EQ(text(XmlElement(buffer.data(), 21, 25).name()), u"c");
    // The start index 0 is raised to the view's own start, 21; "<c/>" then ends at 25.
    EXPECT_EQ(XmlElement(buffer.data(), 21, 25).findElementEnd(0), 25);  // from before the view starts
}

TEST(XmlElementTest, Primitives) {
    const std::u16string s = u"  ab-c.d:e_f9=<!-- x --><?pi ?><t>";
    XmlElement e = over(s);
    EXPECT_EQ(e.skipSpaces(), 2);
    // The name is the 11 units after the two spaces, punctuation included, and stops before "=".
    EXPECT_EQ(e.scanName(), 13);
    EXPECT_EQ(e.readChar(), u'=');
    // Passes the comment and the instruction and stops just after the "<" of <t>, which is at 31.
    EXPECT_EQ(e.skipToTag(), 32);
    EXPECT_EQ(e.skipPast(u'>'), 34);
    EXPECT_EQ(e.readChar(), -1);
    EXPECT_EQ(e.cursor(), 34);
    e.setCursor(0);
    // From the start again, this runs past the name and the comment to the end of "<?pi ?>".
    EXPECT_EQ(e.skipInstruction(), 31);
    // A failed search still uses up the input: the cursor is left at the end.
    EXPECT_EQ(e.skipPast(u'#'), -1);
    EXPECT_EQ(e.cursor(), 34);

    EXPECT_TRUE(xmlRangeEqualsString(s.data(), 2, 2, String("ab")));
    // The lengths must agree too; a range of 3 units cannot equal a text of 2.
    EXPECT_FALSE(xmlRangeEqualsString(s.data(), 2, 3, String("ab")));
    EXPECT_TRUE(xmlRangesEqual(s.data(), 0, 1, 1));
    EXPECT_FALSE(xmlRangesEqual(s.data(), 1, 2, 1));
    // The last argument is a length, not an end index: 4 units from index 2.
    EXPECT_EQ(text(xmlDecodeEntities(s.data(), 2, 4)), u"ab-c");
    const std::u16string entities = u"&lt;&gt;&quot;&apos;&amp;&x;&";
    EXPECT_EQ(text(xmlDecodeEntities(entities.data(), 0, static_cast<int>(entities.size()))), u"<>\"'&&x;&");
    EXPECT_EQ(text(xmlDecodeEntities(entities.data(), 0, 3)), u"&lt");  // ";" outside the range
}

TEST(XmlElementTest, DocumentsOwnTheirTextAcrossCopiesAndMoves) {
    std::u16string buffer = u"<iq>\n  <query xmlns='jabber:iq:roster'><item jid='a@b'/></query></iq>";
    XmlElement iq = over(buffer);
    XmlElement query = iq.child("query");
    // Copies the text of the element; query itself still points into the buffer and is of no use
    // after the overwrite below.
    XmlDocument doc(query);
    buffer.assign(buffer.size(), u'#');  // the network buffer is reused
    EXPECT_EQ(text(doc.name()), u"query");
    EXPECT_EQ(text(doc.source()), u"\n  <query xmlns='jabber:iq:roster'><item jid='a@b'/></query>");
    EXPECT_EQ(text(doc.child("item").attribute("jid")), u"a@b");

    // Short texts live inside the object itself, so every copy and move must re-point.
    std::vector<XmlDocument> docs;
    for (int i = 0; i < 20; ++i) {
        docs.push_back(XmlDocument(String(u"<m i='") + i + "'/>"));
    }
    XmlDocument copy(docs[3]);
    XmlDocument assigned;
    assigned = docs[4];
    XmlDocument moved(std::move(docs[5]));
    // Destroys the source objects, so a copy still pointing into one of them would read freed
    // memory in the checks below.
    docs.clear();
    EXPECT_EQ(text(copy.attribute("i")), u"3");
    EXPECT_EQ(text(assigned.attribute("i")), u"4");
    EXPECT_EQ(text(moved.attribute("i")), u"5");
    XmlDocument target(String(u"<old/>"));
    // Passes the text on a second time, now over a document that already holds one.
    target = std::move(moved);
    EXPECT_EQ(text(target.attribute("i")), u"5");

    // The iteration state is not copied.
    XmlDocument parent(String(u"<p><a/><b/></p>"));
    XmlElement child;
    ASSERT_TRUE(parent.nextChild(child));
    XmlDocument again(parent);
    // The parent has already given out a, yet its copy starts over with a and not with b.
    ASSERT_TRUE(again.nextChild(child));
    EXPECT_EQ(text(child.name()), u"a");
}

}  // namespace
