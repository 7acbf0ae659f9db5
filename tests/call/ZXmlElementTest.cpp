#include "call/ZXmlElement.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

const char kAbsent[] = "(absent)";

// The bytes in a heap block of exactly their size, so a read past the view trips AddressSanitizer.
class Text {
public:
    explicit Text(std::string_view bytes)
        : bytes_(new char[bytes.empty() ? 1 : bytes.size()]), size_(bytes.size()) {
        std::memcpy(bytes_.get(), bytes.data(), bytes.size());
    }
    ZXmlElement View() const { return ZXmlElement(bytes_.get(), 0, static_cast<int>(size_)); }

private:
    std::unique_ptr<char[]> bytes_;
    size_t size_;
};

std::string Str(const std::unique_ptr<ZString>& s) {
    return s != nullptr ? std::string(s->c_str(), static_cast<size_t>(s->length)) : kAbsent;
}

std::string Attribute(std::string_view xml, const char* name) {
    Text text(xml);
    ZXmlElement view = text.View();
    return Str(view.GetAttribute(name));
}

std::string Name(std::string_view xml) {
    Text text(xml);
    ZXmlElement view = text.View();
    return Str(view.GetName());
}

// The names of every direct child, in order, and the bytes each child view covers.
std::vector<std::string> Children(ZXmlElement& parent, std::vector<std::string>* texts = nullptr) {
    std::vector<std::string> names;
    while (auto child = parent.NextChild()) {
        EXPECT_GE(child->Start(), parent.Start());
        EXPECT_LE(child->End(), parent.End());
        names.push_back(Str(child->GetName()));
        if (texts != nullptr) {
            texts->emplace_back(child->Buffer() + child->Start(),
                                static_cast<size_t>(child->End() - child->Start()));
        }
    }
    return names;
}

TEST(ZXmlElementTest, AttributesOfTheStartTag) {
    struct Case {
        std::string xml;
        const char* name;
        std::string value;
    };
    const Case cases[] = {
        {"<ses:session type='initiate' id='888'/>", "type", "initiate"},
        {"<ses:session type='initiate' id='888'/>", "id", "888"},
        {"<a x = \"1\" />", "x", "1"},  // spaces around "=", double quotes
        {"<a v='a&amp;b&lt;&gt;&quot;&apos;'/>", "v", "a&b<>\"'"},
        {"<a v='&#38;&amp &ampx;'/>", "v", "&#38;&amp &ampx;"},  // no numeric references, no half entities
        {"<a v='x&amp'/>", "v", "x&amp"},                        // an entity cut by the value's end stays
        {"<a xid='1' id='2'/>", "id", "2"},                      // names are compared whole
        {"<a id='2' xid='1'/>", "xid", "1"},
        {"<a pho:x='1'/>", "x", kAbsent},  // no match by local part
        {"<a pho:x='1'/>", "pho:x", "1"},
        {"<a X='1'/>", "x", kAbsent},    // case matters
        {"<a x=''/>", "x", ""},          // empty is not absent
        {"<a>x='1'</a>", "x", kAbsent},  // only the start tag is read
        {"<a y='1'/><b x='2'/>", "x", kAbsent},
        {"<a v='it\"s'/>", "v", "it\"s"},              // the other quote is a plain byte
        {"<a j='jos\xc3\xa9'/>", "j", "jos\xc3\xa9"},  // UTF-8 comes back as bytes
        {"<a\x80x='1'/>", "x", "1"},                   // bytes 128-254 count as spaces
        {"<a x='1' \xff y='2'/>", "x", "1"},
        {"<a x='1' \xff y='2'/>", "y", kAbsent},                 // 0xFF ends the start tag's scan
        {std::string("<a x='1' \0 y='2'/>", 18), "y", kAbsent},  // and so does NUL
        {"<a x='1", "x", kAbsent},                               // the value's quote never closes
        {"<a x", "x", kAbsent},
        {"", "x", kAbsent},
        {"<!-- c --><?pi x='0'?><a x='1'/>", "x", "1"},  // comments and instructions skipped
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Attribute(c.xml, c.name), c.value) << c.xml << " / " << c.name;
    }
}

TEST(ZXmlElementTest, NamesAsWritten) {
    struct Case {
        std::string xml;
        std::string name;
    };
    const Case cases[] = {
        {"<ses:session/>", "ses:session"},
        {"  \n<description xmlns='u'>", "description"},
        {"<!-a-b><c/>", "c"},  // a comment ends at "-", "-", ">" in that order, not necessarily adjacent
        {"<?a ?"
         "?><b/>",
         kAbsent},  // a doubled "?" before ">" does not end an instruction
        {"<?a ?><b/>", "b"},
        {"<a", kAbsent},  // a name that runs to the end fails
        {"<a\xff>", kAbsent},
        {"", kAbsent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Name(c.xml), c.name) << c.xml;
    }
}

TEST(ZXmlElementTest, SelfClosingElementHasNoChildren) {
    Text text("<ses:session type='terminate' id='1'/>");
    ZXmlElement view = text.View();
    EXPECT_EQ(view.FindChild("ses:candidate"), nullptr);
    EXPECT_EQ(view.NextChild(), nullptr);
    EXPECT_EQ(Str(view.GetAttribute("type")), "terminate");
}

TEST(ZXmlElementTest, FindChildMatchesTheWholePrefixedName) {
    Text text(
        "<ses:session xmlns:ses='s' type='initiate'><pho:description xmlns:pho='p'>"
        "<pho:payload-type id='0' name='PCMU'/></pho:description></ses:session>");
    ZXmlElement view = text.View();
    EXPECT_EQ(view.FindChild("description"), nullptr);
    EXPECT_EQ(view.FindChild("pho:payload-type"), nullptr);  // only direct children are found
    auto description = view.FindChild("pho:description");
    ASSERT_NE(description, nullptr);
    auto payload = description->FindChild("pho:payload-type");
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(Str(payload->GetAttribute("name")), "PCMU");
}

TEST(ZXmlElementTest, ChildrenOneAfterAnother) {
    struct Case {
        std::string xml;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // A child holding an empty element of its own name is one child.
        {"<s><c><c/></c><d/></s>", {"c", "d"}},
        {"<s><c><c></c></c><d/></s>", {"c", "d"}},
        {"<s><a/><!-- x --><?pi ?><b/></s>", {"a", "b"}},
        {"<s>\n  <a x='1'>text</a>\n  <b/>\n</s>", {"a", "b"}},
        {"<s><a></a ><b/></s>", {"a", "b"}},  // white space before an end tag's ">"
        {"<s><a><b></a></s>", {"a"}},         // other names are not counted
        {"<s></s>", {}},
        {"<s>", {}},
        {"<s><a>", {}},  // an unfinished child is not returned
        {"<s><a/><b>", {"a"}},
        {"<s><a></b></s>", {}},
        {"<s><stream:stream><x/></s>", {"stream:stream", "x"}},  // a stream header is complete by itself
    };
    for (const Case& c : cases) {
        Text text(c.xml);
        ZXmlElement view = text.View();
        EXPECT_EQ(Children(view), c.names) << c.xml;
        EXPECT_EQ(view.NextChild(), nullptr) << c.xml;  // and stays at the end
    }
}

TEST(ZXmlElementTest, ChildViewsCoverTheirElementAndWhatComesBefore) {
    Text text("<s>\n <a></a >\n <b x='1'/></s>");
    ZXmlElement view = text.View();
    std::vector<std::string> texts;
    Children(view, &texts);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "\n <a></a >");
    EXPECT_EQ(texts[1], "\n <b x='1'/>");
}

TEST(ZXmlElementTest, ElementEnds) {
    struct Case {
        std::string xml;
        int end;
    };
    const Case cases[] = {
        {"<a/>", 4},
        {"<a x='>'/>", -1},  // the first ">" ends the start tag; what follows never closes it
        {"<a>t</a>", 8},
        {"<a>t</a>tail", 8},
        {"</a>", -1},  // an end tag first
        {"<a>t", -1},
        {"<a>t</a", -1},  // the end tag's ">" is not in the view
        {"<stream:stream to='x'>", 22},
        {"", -1},
    };
    for (const Case& c : cases) {
        Text text(c.xml);
        ZXmlElement view = text.View();
        EXPECT_EQ(view.FindElementEnd(0), c.end) << c.xml;
    }
}

TEST(ZXmlElementTest, StepsStopAtNulAnd0xFF) {
    Text text(std::string("ab\0cd>\xff<x", 9));
    ZXmlElement view = text.View();
    EXPECT_EQ(view.SkipPast('>'), -1);  // the NUL comes first
    view.SetCursor(3);
    EXPECT_EQ(view.SkipPast('>'), 6);
    EXPECT_EQ(view.ReadByte(), -1);  // 0xFF reads as -1
    view.SetCursor(0);
    EXPECT_EQ(view.ScanName(), 2);  // a NUL just ends a name
    view.SetCursor(6);
    EXPECT_EQ(view.SkipSpaces(), -1);
    view.SetCursor(0);
    EXPECT_EQ(view.SkipToTag(), 3);  // NUL counts as "<"
    view.SetCursor(7);
    EXPECT_EQ(view.SkipToTag(), 8);
    view.SetCursor(8);
    EXPECT_EQ(view.SkipToTag(), 8);  // no further tag: the last index
}

// A view over part of a buffer reads nothing outside it, even where the text goes on.
TEST(ZXmlElementTest, ViewsStayInsideTheirRange) {
    const std::string xml = "<s a='1' b='2'><c/></s>";
    struct Case {
        int start;
        int length;
        const char* attribute;
        std::string value;
        size_t children;
    };
    const Case cases[] = {
        {0, static_cast<int>(xml.size()), "b", "2", 1},
        {0, 7, "a", kAbsent, 0},   // "<s a='1": the closing quote lies outside
        {0, 17, "b", "2", 0},      // "...><c": the child is cut
        {3, 12, "a", kAbsent, 0},  // starting inside the tag
    };
    for (const Case& c : cases) {
        ZXmlElement view(xml.data(), c.start, c.length);
        EXPECT_EQ(Str(view.GetAttribute(c.attribute)), c.value) << c.start << "+" << c.length;
        EXPECT_EQ(Children(view).size(), c.children) << c.start << "+" << c.length;
    }
    ZXmlElement none(nullptr, 0, 10);
    EXPECT_EQ(none.GetName(), nullptr);
    ZXmlElement negative(xml.data(), 0, -1);
    EXPECT_EQ(negative.NextChild(), nullptr);
}

// Every prefix of a real stanza, and the stanza with each byte in turn made NUL or 0xFF, scans without
// reading outside the heap block (AddressSanitizer watches) and keeps children inside their parent.
TEST(ZXmlElementTest, CutAndDamagedStanzasAreScannedSafely) {
    const std::string stanza =
        "<session xmlns='http://www.google.com/session' type='candidates' id='888123'>"
        "<candidate name='rtp' address='10.0.0.5' port='5000' username='AUDI0123456789AB' protocol='udp'/>"
        "<transport><candidate name='video_rtp'/></transport></session>";
    std::vector<std::string> inputs;
    for (size_t n = 0; n <= stanza.size(); ++n) {
        inputs.push_back(stanza.substr(0, n));
    }
    for (size_t i = 0; i < stanza.size(); ++i) {
        for (char stop : {'\0', '\xff'}) {
            std::string damaged = stanza;
            damaged[i] = stop;
            inputs.push_back(damaged);
        }
    }
    for (const std::string& input : inputs) {
        Text text(input);
        ZXmlElement view = text.View();
        view.GetName();
        view.GetAttribute("type");
        view.FindChild("transport");
        while (auto child = view.NextChild()) {
            ASSERT_GE(child->Start(), view.Start());
            ASSERT_LE(child->End(), view.End());
            child->GetAttribute("port");
            Children(*child);
        }
    }
    Text whole(stanza);
    ZXmlElement view = whole.View();
    EXPECT_EQ(Children(view), (std::vector<std::string>{"candidate", "transport"}));
}

}  // namespace
