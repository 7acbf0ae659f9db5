#include "support/StringPrinter.h"

#include "base/BidiIsolation.h"

#include <gtest/gtest.h>

namespace quorvalen {
namespace {

// A piece of peer text is put between U+2068 and U+2069: whatever its own marks, the pop at the end must be
// the one that ends that isolate, and nothing inside may stay open past it.
TEST(BidiIsolation, APieceOfTextIsAnIsolateThatItsOwnMarksCannotLeave) {
    const struct {
        const char16_t* text;
        const char16_t* isolated;
    } cases[] = {
        {u"Ann", u"\u2068Ann\u2069"},
        {u"", u"\u2068\u2069"},
        // An override is ended by the isolate's end, and stays as it is.
        {u"\u202Egnp.exe", u"\u2068\u202Egnp.exe\u2069"},
        // A pop that closes nothing of the text's own would end ours: dropped.
        {u"\u2069\u202Eevil", u"\u2068\u202Eevil\u2069"},
        // Isolates the text leaves open are closed before ours ends; balanced ones stay.
        {u"a\u2067b", u"\u2068a\u2067b\u2069\u2069"},
        {u"\u2066x\u2069\u2069y\u2068", u"\u2068\u2066x\u2069y\u2068\u2069\u2069"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isolated(String(c.text)), String(c.isolated)) << String(c.text).toUtf8();
    }
    EXPECT_EQ(balancedIsolates(String(u"\u2069x\u2067")), String(u"x\u2067\u2069"));
}

// A name in a sentence of the program's is one line: each of its line breaks a space.
TEST(BidiIsolation, ANameIsAnIsolateOnOneLine) {
    EXPECT_EQ(isolatedName(String(u"Mallory\u2029\u202E\r\nX\u2028Y\u0085\u001C\u000B")),
              String(u"\u2068Mallory \u202E  X Y   \u2069"));
    EXPECT_EQ(isolatedName(String(u"\u2069Ann\u2067")), String(u"\u2068Ann\u2067\u2069\u2069"));
}

}  // namespace
}  // namespace quorvalen
