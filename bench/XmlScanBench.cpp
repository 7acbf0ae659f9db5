// A roster result of n items (about 118 bytes each, 1.2 MB for 10,000) arriving in 4 KiB chunks: framed
// with the element scanner as the stream reader does (UTF-8 decoding included), then every item's jid,
// name, subscription and group read. The same bytes in the same chunks go through libexpat and libxml2's
// SAX2 push parser, which collect the same values.
#include "support/ChunkedInputStream.h"

#include "base/String.h"
#include "base/Utf8Decoder.h"
#include "base/XmlElement.h"

#include <benchmark/benchmark.h>
#include <expat.h>
#include <libxml/parser.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using quorvalen::String;
using quorvalen::Utf8Decoder;
using quorvalen::XmlElement;

namespace {

// Reads one large roster result with the element scanner, libexpat and libxml2, and checks that
// the sums of what they read agree. roster() builds the text once per size, and each scan function
// feeds it in kChunk pieces and returns Totals. scanOurs lets a Reader frame the stanza in a
// UTF-16 window and then walks its items, while the two SAX scans gather each item in a SaxState
// and add it up at its end tag. run() takes its expected length from one untimed expat scan.
constexpr size_t kChunk = 4096;

std::string rosterXml(int items) {
    std::string xml =
        "<iq type='result' id='roster_1' to='juliet@example.com/balcony'><query xmlns='jabber:iq:roster' "
        "ver='ver14'>";
    for (int i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        // Every tenth name holds a letter that is two bytes in UTF-8 but one unit in UTF-16, so
        // decoding is exercised and byte counts differ from unit counts. Item 40 gets such a name
        // and lands in group 40 % 37 = 3.
        xml += "<item jid='contact" + n + "@example-company.org' name='" +
               (i % 10 == 0 ? "J\xC3\xB6rg Name " : "Contact Name ") + n +
               "' subscription='both'><group>Group " + std::to_string(i % 37) + "</group></item>";
    }
    xml += "</query></iq>";
    return xml;
}

const std::string& roster(int items) {
    static std::string cached[2];
    // 10,000 items use slot 0 and any other count uses slot 1. Slot 1 keeps the first size built
    // in it, so a run can use only one size besides 10,000.
    std::string& slot = cached[items == 10000 ? 0 : 1];
    if (slot.empty()) {
        slot = rosterXml(items);
    }
    return slot;
}

// What every parser collects: the number of items and the total length of their values, so the work
// cannot be optimised away and the three can be checked against each other.
struct Totals {
    long items = 0;
    long length = 0;
};

// The stream reader's framing: a window in a buffer that starts at 0x40000 units and doubles when a
// stanza fills it; forward matching on the first three passes, the backward quick check from then on.
class Reader {
public:
    // Capacity counts UTF-16 units of two bytes: 0x40000 units are 512 KiB. The memory comes from
    // malloc because next() grows it with realloc.
    explicit Reader(Utf8Decoder& decoder)
        : decoder_(decoder), buffer_(static_cast<char16_t*>(std::malloc(0x40000 * 2))), capacity_(0x40000) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() { std::free(buffer_); }

    // Looks for a complete stanza in the window and, while there is none, makes room, decodes more
    // and looks again. Units left behind a stanza stay in the window for the next call. The result
    // is built on buffer_, which a later call can shift or reallocate, so out should be read
    // before next() is called again.
    bool next(XmlElement& out, bool backward) {
        int pass = 0;
        int latest = 0;
        for (;;) {
            XmlElement view(buffer_, start_, start_ + length_);
            int end;
            if (backward && pass >= 3) {
                // latest is the number of units the last read added, so the second argument is
                // where the new units begin. A hit is only a hint: the forward match from the
                // start of the stanza decides.
                end = view.findElementEndBackward(start_, start_ + length_ - latest);
                if (end >= 0) {
                    end = view.findElementEnd(start_);
                }
            } else {
                end = view.findElementEnd(start_);
            }
            if (end >= 0) {
                out = XmlElement(buffer_, start_, end);
                // end is one past the stanza. With start_ 0, length_ 5000 and end 4200, the window
                // becomes 800 units starting at 4200.
                length_ -= end - start_;
                start_ = end;
                return true;
            }
            // -2 ends the reading; any other negative result means that more input is needed.
            if (end == -2) {
                return false;
            }
            // Sliding the window to the front comes before growing, so the buffer grows only when
            // one unfinished stanza fills all of it. Source and target can overlap, hence memmove.
            if (start_ > 0) {
                std::memmove(buffer_, buffer_ + start_, static_cast<size_t>(length_) * 2);
                start_ = 0;
            } else if (length_ == capacity_) {
                // realloc moves a large buffer by remapping its pages instead of copying them.
                auto* larger =
                    static_cast<char16_t*>(std::realloc(buffer_, static_cast<size_t>(capacity_) * 4));
                // When realloc fails the old block is still valid and still held by buffer_, so
                // the destructor frees it.
                if (larger == nullptr) {
                    return false;
                }
                buffer_ = larger;
                capacity_ *= 2;
            }
            // start_ is 0 by now, so length_ is also the position where new units are written.
            const int n = decoder_.decode(buffer_, length_, capacity_ - length_);
            // No more units: an unfinished stanza in the window is given up.
            if (n <= 0) {
                return false;
            }
            length_ += n;
            latest = n;
            ++pass;
        }
    }

private:
    Utf8Decoder& decoder_;
    char16_t* buffer_;
    int capacity_;
    int start_ = 0;
    int length_ = 0;
};

Totals scanOurs(const std::string& xml, bool backward) {
    testsupport::ChunkedInputStream source(xml, kChunk);
    Utf8Decoder decoder;
    decoder.reset(&source);
    Reader reader(decoder);
    Totals totals;
    XmlElement stanza;
    while (reader.next(stanza, backward)) {
        XmlElement query = stanza.child("query");
        // item begins empty, and nextChild moves it to the following child until there is none.
        for (XmlElement item; query.nextChild(item);) {
            String jid = item.attribute("jid");
            String name = item.attribute("name");
            String subscription = item.attribute("subscription");
            String group = item.child("group").text();
            totals.items++;
            totals.length += jid.length() + name.length() + subscription.length() + group.length();
        }
    }
    return totals;
}

// libexpat and libxml2 report UTF-8; lengths are counted in the UTF-16 units the scanner gives.
long utf16Length(const char* utf8, size_t n) {
    long units = 0;
    for (size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes (10xxxxxx) count nothing, a lead byte from 0xF0 up counts two for the
        // surrogate pair, and any other byte counts one. C3 B6 thus gives 1 + 0 = 1 unit.
        units += (b & 0xC0) != 0x80 ? (b >= 0xF0 ? 2 : 1) : 0;
    }
    return units;
}

// Working state of both SAX scans. The strings are reused from item to item, which relies on each
// roster item having all three attributes and a group, so that old values are replaced before they
// are counted.
struct SaxState {
    Totals totals;
    bool inGroup = false;
    std::string jid, name, subscription, group;
};

void expatStart(void* data, const XML_Char* element, const XML_Char** attributes) {
    auto* state = static_cast<SaxState*>(data);
    if (std::strcmp(element, "item") == 0) {
        // Expat passes names and values in turn, ended by a null pointer, hence the step of two.
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            if (std::strcmp(attributes[i], "jid") == 0) {
                state->jid = attributes[i + 1];
            } else if (std::strcmp(attributes[i], "name") == 0) {
                state->name = attributes[i + 1];
            } else if (std::strcmp(attributes[i], "subscription") == 0) {
                state->subscription = attributes[i + 1];
            }
        }
    } else if (std::strcmp(element, "group") == 0) {
        state->inGroup = true;
        state->group.clear();
    }
}

// Called at the end tag of the item, because the group is a child element and its text is known
// only by then.
void finishItem(SaxState* state) {
    state->totals.items++;
    for (const std::string* value : {&state->jid, &state->name, &state->subscription, &state->group}) {
        state->totals.length += utf16Length(value->data(), value->size());
    }
}

void expatEnd(void* data, const XML_Char* element) {
    auto* state = static_cast<SaxState*>(data);
    if (std::strcmp(element, "group") == 0) {
        state->inGroup = false;
    } else if (std::strcmp(element, "item") == 0) {
        finishItem(state);
    }
}

// The parser may deliver one text in several pieces, for instance at a chunk border, and without a
// terminating zero. The pieces are therefore appended by length, and text outside a group is
// dropped.
void expatText(void* data, const XML_Char* text, int length) {
    auto* state = static_cast<SaxState*>(data);
    if (state->inGroup) {
        state->group.append(text, static_cast<size_t>(length));
    }
}

Totals scanExpat(const std::string& xml) {
    SaxState state;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, expatStart, expatEnd);
    XML_SetCharacterDataHandler(parser, expatText);
    for (size_t at = 0; at < xml.size(); at += kChunk) {
        const size_t n = std::min(kChunk, xml.size() - at);
        // The last argument is true only for the chunk that reaches the end of the text. 10,000
        // bytes go in as 4096, 4096 and 1808, and the third is marked final.
        if (XML_Parse(parser, xml.data() + at, static_cast<int>(n), at + n == xml.size()) != XML_STATUS_OK) {
            break;
        }
    }
    XML_ParserFree(parser);
    return state.totals;
}

void libxmlStart(void* data, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                 int attributeCount, int, const xmlChar** attributes) {
    auto* state = static_cast<SaxState*>(data);
    const char* name = reinterpret_cast<const char*>(localName);
    if (std::strcmp(name, "item") == 0) {
        // Five pointers per attribute: local name, prefix, URI, value start, value end.
        for (int i = 0; i < attributeCount; ++i) {
            const char* attribute = reinterpret_cast<const char*>(attributes[i * 5]);
            // The value is not zero-terminated, so it is copied from its start and end pointers.
            // For attribute 1 these are entries 8 and 9.
            std::string value(reinterpret_cast<const char*>(attributes[i * 5 + 3]),
                              reinterpret_cast<const char*>(attributes[i * 5 + 4]));
            if (std::strcmp(attribute, "jid") == 0) {
                state->jid = std::move(value);
            } else if (std::strcmp(attribute, "name") == 0) {
                state->name = std::move(value);
            } else if (std::strcmp(attribute, "subscription") == 0) {
                state->subscription = std::move(value);
            }
        }
    } else if (std::strcmp(name, "group") == 0) {
        state->inGroup = true;
        state->group.clear();
    }
}

void libxmlEnd(void* data, const xmlChar* localName, const xmlChar*, const xmlChar*) {
    expatEnd(data, reinterpret_cast<const char*>(localName));
}

void libxmlText(void* data, const xmlChar* text, int length) {
    expatText(data, reinterpret_cast<const char*>(text), length);
}

Totals scanLibxml(const std::string& xml) {
    SaxState state;
    xmlSAXHandler handler{};
    // This mark makes libxml2 use the namespace-aware element callbacks set below. Callbacks left
    // null are skipped, so no document tree is built.
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = libxmlStart;
    handler.endElementNs = libxmlEnd;
    handler.characters = libxmlText;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&handler, &state, nullptr, 0, nullptr);
    for (size_t at = 0; at < xml.size(); at += kChunk) {
        const size_t n = std::min(kChunk, xml.size() - at);
        if (xmlParseChunk(context, xml.data() + at, static_cast<int>(n), 0) != 0) {
            break;
        }
    }
    // An empty last call with the terminate flag tells the parser that the input is complete.
    xmlParseChunk(context, nullptr, 0, 1);
    xmlFreeParserCtxt(context);
    return state.totals;
}

template <typename Scan>
void run(benchmark::State& state, Scan scan) {
    const std::string& xml = roster(static_cast<int>(state.range(0)));
    // Scanned once outside the timed loop. For the expat benchmark the length is compared with
    // expat's own, so there the item count is the independent check.
    const Totals expected = scanExpat(xml);
    Totals totals;
    for (auto _ : state) {
        totals = scan(xml);
        benchmark::DoNotOptimize(totals);
    }
    // Checks the totals of the last iteration, so a scan that broke off early is reported as an
    // error and not as a fast time.
    if (totals.items != state.range(0) || totals.length != expected.length) {
        state.SkipWithError("the parsers disagree on the roster");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
    state.counters["items"] = static_cast<double>(totals.items);
}

void BM_Scanner(benchmark::State& state) {
    run(state, [](const std::string& xml) { return scanOurs(xml, true); });
}

// Forward matching on every pass, without the backward quick check: rescans the stanza from its first tag
// after every read, which the quick check exists to avoid.
void BM_ScannerForwardOnly(benchmark::State& state) {
    run(state, [](const std::string& xml) { return scanOurs(xml, false); });
}

void BM_Expat(benchmark::State& state) {
    run(state, scanExpat);
}

void BM_Libxml2Sax2Push(benchmark::State& state) {
    run(state, scanLibxml);
}

}  // namespace

// The argument is the number of items; doubling it shows how the time grows with the size of the
// stanza. The two sizes fill the two slots in roster().
BENCHMARK(BM_Scanner)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Expat)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2Sax2Push)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerForwardOnly)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
