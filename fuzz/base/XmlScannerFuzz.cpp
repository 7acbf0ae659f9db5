// Feeds arbitrary bytes through the path every received stanza takes: block-wise UTF-8 decoding, framing
// with the forward and backward end finders as the stream reader runs them, then the look-ups the
// dispatcher makes on each element and on its owning copy. Aborts when an invariant breaks.
#include "support/ChunkedInputStream.h"

#include "base/String.h"
#include "base/Utf8Decoder.h"
#include "base/XmlDocument.h"
#include "base/XmlElement.h"
#include "base/XmlEscape.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quorvalen;

namespace {

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

std::u16string decodeInBlocks(const std::string& bytes, size_t chunk, int room) {
    testsupport::ChunkedInputStream source(bytes, chunk);
    Utf8Decoder decoder;
    decoder.reset(&source);
    std::u16string out;
    std::vector<char16_t> buffer(static_cast<size_t>(room));
    for (int n; (n = decoder.decode(buffer.data(), 0, room)) > 0;) {
        require(n <= room, "decoder wrote past its room");
        out.append(buffer.data(), static_cast<size_t>(n));
    }
    return out;
}

// The names of the start tag's attributes, as far as the scanner would read them.
std::vector<String> attributeNames(XmlElement e) {
    std::vector<String> names;
    e.setCursor(e.start());
    if (e.skipToTag() < 0 || e.scanName() < 0) {
        return names;
    }
    for (int i = 0; i < 8; ++i) {
        const int at = e.skipSpaces();
        if (at < 0 || e.buffer()[at] == u'/' || e.buffer()[at] == u'>') {
            break;
        }
        const int end = e.scanName();
        if (end < 0) {
            break;
        }
        names.push_back(String(e.buffer() + at, end - at));
        if (e.skipPast(u'=') < 0 || e.skipSpaces() < 0) {
            break;
        }
        const int delimiter = e.readChar();
        if (e.skipPast(static_cast<char16_t>(delimiter)) < 0) {
            break;
        }
    }
    return names;
}

// The tag name with its prefix.
String fullName(XmlElement e) {
    e.setCursor(e.start());
    const int at = e.skipToTag();
    const int end = at < 0 ? -1 : e.scanName();
    return end < 0 ? String() : String(e.buffer() + at, end - at);
}

// Look-ups of an element and of its owning copy must agree, and children must lie inside their parent.
void inspect(const XmlElement& element, int depth) {
    require(!element.isNull(), "framed a zero view");
    XmlDocument copy(element);
    require(copy.name() == element.name(), "copy has another name");
    require(copy.text() == element.text(), "copy has another text");
    for (const String& name : attributeNames(element)) {
        require(copy.attribute(name) == element.attribute(name), "copy has another attribute");
    }
    XmlElement iterator = element;
    XmlElement copyIterator = copy;
    XmlElement child;
    XmlElement copyChild;
    int count = 0;
    while (iterator.nextChild(child)) {
        require(copyIterator.nextChild(copyChild), "copy has fewer children");
        require(
            child.start() >= element.start() && child.end() <= element.end() && child.start() < child.end(),
            "child outside its parent");
        require(child.toString() == copyChild.toString(), "copy has another child");
        if (count < 4) {
            // A look-up by the full name finds this child or an earlier one that matches it.
            const String name = fullName(child);
            XmlElement found = element.child(name);
            require(!found.isNull() && found.start() <= child.start(), "child look-up missed a child");
            require(copy.child(name).toString() == found.toString(), "copy finds another child");
        }
        if (depth < 6 && count < 64) {
            inspect(child, depth + 1);
        }
        ++count;
    }
    require(!copyIterator.nextChild(copyChild), "copy has more children");
    require(!iterator.nextChild(child) && child.isNull(), "iteration restarted");
}

// Frames the text the way the stream reader does: a window that grows by slices, forward matching on the
// first three passes of each element and the backward quick check after that.
void frame(const std::u16string& text, size_t slice) {
    size_t windowStart = 0;
    size_t available = 0;
    for (int elements = 0; elements < 256; ++elements) {
        int pass = 0;
        size_t latest = 0;
        for (;;) {
            XmlElement view(text.data(), static_cast<int>(windowStart), static_cast<int>(available));
            const int start = static_cast<int>(windowStart);
            const int end = static_cast<int>(available);
            int result = -1;
            if (pass < 3) {
                result = view.findElementEnd(start);
            } else {
                result = view.findElementEndBackward(start, end - static_cast<int>(latest));
                require(result == -1 || result == -2 || (result >= start && result <= end),
                        "backward out of range");
                if (result >= 0) {
                    result = view.findElementEnd(start);
                }
            }
            require(result == -1 || result == -2 || (result > start && result <= end),
                    "forward out of range");
            if (result >= 0) {
                inspect(XmlElement(text.data(), start, result), 0);
                windowStart = static_cast<size_t>(result);
                break;
            }
            if (result == -2 || available == text.size()) {
                return;
            }
            latest = std::min(slice, text.size() - available);
            available += latest;
            ++pass;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 16384) {
        return 0;
    }
    const size_t chunk = 1 + (data[0] & 63);
    const int room = 1 + (data[0] >> 6) * 300;
    const size_t slice = 16 + static_cast<size_t>(data[1]) * 4;
    const std::string bytes(reinterpret_cast<const char*>(data) + 2, size - 2);

    const std::u16string text = decodeInBlocks(bytes, chunk, room);
    require(text == String::fromBytes(bytes).decodeUtf8().units(), "block-wise decoding differs");

    frame(text, slice);

    // Escaping then decoding gives the text back, less what XML forbids.
    const String escaped = xmlEscape(String(text));
    const String decoded = xmlDecodeEntities(escaped.units().data(), 0, escaped.length());
    require(xmlEscape(decoded) == escaped, "escape and decode disagree");
    return 0;
}
