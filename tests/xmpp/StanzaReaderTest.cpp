#include "base/InputStream.h"
#include "base/Utf8Decoder.h"
#include "xmpp/StanzaReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using quorvalen::StanzaReader;
using quorvalen::XmlElement;

// Hands out the bytes in pieces of at most `piece` per read, then reports the end; counts the reads.
class PieceSource : public quorvalen::InputStream {
public:
    PieceSource(std::string bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
    int read(char* buffer, int offset, int count) override {
        ++reads;
        if (at_ >= bytes_.size()) {
            return -1;
        }
        size_t n = std::min({piece_, static_cast<size_t>(count), bytes_.size() - at_});
        bytes_.copy(buffer + offset, n, at_);
        at_ += n;
        return static_cast<int>(n);
    }
    int reads = 0;

private:
    std::string bytes_;
    size_t piece_;
    size_t at_ = 0;
};

// A reader over a piece source, as the stream sets it up.
struct Reading {
    Reading(std::string bytes, size_t piece) : source(std::move(bytes), piece) {
        decoder.reset(&source);
        reader.reset(&decoder);
    }
    PieceSource source;
    quorvalen::Utf8Decoder decoder;
    StanzaReader reader;
};

struct Framed {
    std::vector<std::string> elements;
    bool ended = false;
    int reads = 0;
    int capacity = 0;
    bool overflowed = false;
};

Framed frame(const std::string& bytes, size_t piece, int maxElements = 10) {
    Reading reading(bytes, piece);
    Framed result;
    XmlElement element;
    while (static_cast<int>(result.elements.size()) < maxElements && reading.reader.next(element)) {
        result.elements.push_back(element.toString().toUtf8());
    }
    result.ended = reading.reader.isEnded();
    result.reads = reading.source.reads;
    result.capacity = reading.reader.capacity();
    result.overflowed = reading.reader.overflowed();
    return result;
}

struct Case {
    const char* name;
    std::string input;
    size_t piece;
    std::vector<std::string> elements;
};

// Elements come out whole however the bytes were cut, white space before an element travels in its view,
// and the server's stream header counts as an element by itself.
TEST(StanzaReaderTest, FramesElementsHoweverTheBytesArrive) {
    const std::string message = "<message to='a@b'><body>h\xC3\xA9llo <x/></body></message>";
    const Case cases[] = {
        {"header after a declaration and a comment",
         "<?xml version='1.0'?><!-- hi --><stream:stream id='s'>",
         4096,
         {"<?xml version='1.0'?><!-- hi --><stream:stream id='s'>"}},
        {"two stanzas in one read", "<a/><b>x</b>", 4096, {"<a/>", "<b>x</b>"}},
        {"a stanza cut into three-byte pieces", message, 3, {message}},
        {"one byte at a time", message, 1, {message}},
        {"nested tags of the same name", "<x><x/><x>1</x></x><y/>", 2, {"<x><x/><x>1</x></x>", "<y/>"}},
        {"white space between stanzas", "<a/>\n  <b/>", 4096, {"<a/>", "\n  <b/>"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Framed framed = frame(c.input, c.piece);
        EXPECT_EQ(framed.elements, c.elements);
        EXPECT_TRUE(framed.ended);
    }
}

TEST(StanzaReaderTest, TwoStanzasInOneReadNeedNoSecondRead) {
    Reading reading("<a/><b/>", 4096);
    XmlElement element;
    ASSERT_TRUE(reading.reader.next(element));
    ASSERT_TRUE(reading.reader.next(element));
    EXPECT_EQ(element.toString().toUtf8(), "<b/>");
    EXPECT_EQ(reading.source.reads, 1);
}

// The server's stream end stops the reader for good: no element behind it is handed out and no further
// read is made.
TEST(StanzaReaderTest, StreamEndEndsTheReader) {
    Reading reading("<a/></stream:stream><b/>", 4096);
    XmlElement element;
    ASSERT_TRUE(reading.reader.next(element));
    EXPECT_FALSE(reading.reader.next(element));
    EXPECT_TRUE(element.isNull());
    int reads = reading.source.reads;
    EXPECT_FALSE(reading.reader.next(element));
    EXPECT_EQ(reading.source.reads, reads);

    // Nothing is read before the first reset.
    StanzaReader fresh;
    EXPECT_FALSE(fresh.next(element));
}

TEST(StanzaReaderTest, AnUnfinishedElementEndsWithTheSource) {
    Framed framed = frame("<a/><message><body>cut", 5);
    EXPECT_EQ(framed.elements, std::vector<std::string>{"<a/>"});
    EXPECT_TRUE(framed.ended);
    EXPECT_FALSE(framed.overflowed);
}

// A 300 KB vCard in 1 KiB pieces comes out once, whole, after the buffer doubled; an element beyond the
// 16 MiB limit ends the reader instead of growing it further.
TEST(StanzaReaderTest, LargeElementsGrowTheBufferUpToItsLimit) {
    std::string photo(300 * 1024, 'A');
    std::string vcard = "<iq type='result'><vCard xmlns='vcard-temp'><PHOTO><BINVAL>" + photo +
                        "</BINVAL></PHOTO></vCard></iq>";
    Framed framed = frame(vcard + "<after/>", 1024);
    ASSERT_EQ(framed.elements.size(), 2u);
    EXPECT_EQ(framed.elements[0], vcard);
    EXPECT_EQ(framed.elements[1], "<after/>");
    EXPECT_EQ(framed.capacity, 2 * StanzaReader::kInitialCapacity);

    std::string endless = "<message><body>" + std::string(StanzaReader::kMaxCapacity, 'x');
    Framed overflow = frame(endless + "</body></message>", 64 * 1024);
    EXPECT_TRUE(overflow.elements.empty());
    EXPECT_TRUE(overflow.ended);
    EXPECT_TRUE(overflow.overflowed);
    EXPECT_EQ(overflow.capacity, StanzaReader::kMaxCapacity);
}

}  // namespace
