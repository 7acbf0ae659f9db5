#include "support/StringPrinter.h"

#include "base/OpenDirectionMarks.h"
#include "base/String.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvalen {
namespace {

// What a text leaves open is paired as the bidirectional algorithm pairs it, and `close` ends exactly that,
// innermost first: an override left open would reverse whatever follows the text.
TEST(OpenDirectionMarks, CloseEndsWhatTheTextLeftOpenInnermostFirst) {
    const struct {
        const char16_t* text;
        const char16_t* closing;
    } cases[] = {
        {u"plain text", u""},
        {u"Eve\u202E", u"\u202C"},
        {u"\u202A\u202B\u202D\u202E", u"\u202C\u202C\u202C\u202C"},
        // Ended by the text itself.
        {u"\u202Eabc\u202C def", u""},
        {u"\u2067a\u202Eb\u2069", u""},
        // A pop that ends nothing (none open, or an isolate innermost) ends nothing.
        {u"\u202C\u2069x\u202E", u"\u202C"},
        {u"\u202E\u2067a\u202C", u"\u2069\u202C"},
        // Inside out: the isolate's own override, then the isolate, then the override outside it.
        {u"\u202Ba\u2066b\u202Dc", u"\u202C\u2069\u202C"},
        // A paragraph ends everything opened before it.
        {u"\u202Ea\nb", u""},
        {u"\u202Ea\u2029b\u202B", u"\u202C"},
        {u"\u2068a\u0085b", u""},
    };
    for (const auto& c : cases) {
        OpenDirectionMarks open;
        const String text(c.text);
        for (const char16_t unit : text.units()) {
            open.read(unit);
        }
        EXPECT_EQ(open.isEmpty(), String(c.closing).isEmpty()) << text.toUtf8();
        EXPECT_EQ(String(open.close()), String(c.closing)) << text.toUtf8();
        EXPECT_TRUE(open.isEmpty()) << text.toUtf8();
        EXPECT_EQ(String(open.close()), String()) << text.toUtf8();
    }
}

// A copy that starts inside a sender's marks opens them again: `opened` names each mark still open, outermost
// first, and where it was read; `reversesText` tells whether the innermost one lays the text here out
// reversed (a right-to-left override, not one that an isolate or embedding opened inside ends the hold of).
TEST(OpenDirectionMarks, OpenedNamesWhatIsOpenAndWhereItOpened) {
    const struct {
        const char16_t* text;
        const char16_t* opened;
        std::vector<int> at;
        bool reversed;
    } cases[] = {
        {u"plain", u"", {}, false},
        {u"ab\u202Ecd", u"\u202E", {2}, true},
        {u"\u2068a\u202Eb\u202C\u202Bc", u"\u2068\u202B", {0, 5}, false},
        {u"\u202Ea\u2067b", u"\u202E\u2067", {0, 2}, false},
        {u"\u202Ea\u2067b\u2069c", u"\u202E", {0}, true},
        {u"\u202Ea\u202Db", u"\u202E\u202D", {0, 2}, false},
        {u"\u202Ea\u2029b", u"", {}, false},
    };
    for (const auto& c : cases) {
        OpenDirectionMarks open;
        const String text(c.text);
        for (int i = 0; i < text.length(); ++i) {
            open.read(text.charAt(i), i);
        }
        std::u16string units;
        std::vector<int> at;
        for (const OpenDirectionMarks::Opened& mark : open.opened()) {
            units += mark.unit;
            at.push_back(mark.at);
        }
        EXPECT_EQ(String(units), String(c.opened)) << text.toUtf8();
        EXPECT_EQ(at, c.at) << text.toUtf8();
        EXPECT_EQ(open.reversesText(), c.reversed) << text.toUtf8();
    }
}

}  // namespace
}  // namespace quorvalen
