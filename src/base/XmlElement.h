#pragma once

#include "String.h"

namespace quorvalen {

/// A view of one XML element inside a UTF-16 buffer, answering every question (name, attribute, text,
/// child) by scanning the buffer again from the element's start; no tree is built. The view begins at the
/// element's "<" or before it (white space, text or comments before an element belong to its view) and ends
/// just after its last ">".
///
/// What it reads: tags, attributes with delimited values, text, comments, processing instructions and the
/// five named entities; no CDATA, numeric references or DOCTYPE. Malformed input gives empty results, never
/// an error, and no scan reads outside [start, end).
///
/// The zero view (no buffer) means "absent": every look-up on it gives an empty result, so look-ups chain
/// without checks. A view is copied by value and never owns the text; it is valid while its buffer is
/// unchanged (keep an `XmlDocument` to hold an element longer).
///
/// Names: a wanted name without a prefix matches every name with that local name ("query" matches
/// "x:query"; "xmlns" matches "xmlns" and every "xmlns:..." declaration); a prefixed name must match in
/// full. Case-sensitive.
///
/// Thread: the look-ups are const and may run on several threads over an unchanging buffer; `nextChild` and
/// the scanning primitives move the view's own state, so such a view belongs to one thread.
class XmlElement {
public:
    XmlElement() = default;
    /// A view over buffer[start, end).
    XmlElement(const char16_t* buffer, int start, int end);

    /// True for the zero view (no such element).
    bool isNull() const { return buffer_ == nullptr; }
    const char16_t* buffer() const { return buffer_; }
    int start() const { return start_; }
    int end() const { return end_; }

    /// The units [start, end) (with what comes before the element in its view); empty for the zero view.
    String toString() const;
    /// Local name of the first tag; empty when there is none or it is an end tag.
    String name() const;
    /// The element's text, entity-decoded and not trimmed, when the first thing after its start tag is an
    /// end tag; empty when the element is self-closing or its first content is a child or a comment.
    String text() const;
    String getText() const { return text(); }
    /// The entity-decoded value of the start tag's first attribute with a matching name; empty when none.
    String attribute(const String& name) const;
    String attribute(const char* name) const;
    /// The first direct child with a matching tag name; the zero view when there is none.
    XmlElement child(const String& name) const;
    XmlElement child(const char* name) const;
    /// Sets out to the next direct child (any name) and returns true; false with the zero view when none
    /// is left (and on every later call). Iterate again over a fresh copy of the parent.
    bool nextChild(XmlElement& out);

    /// Where the element that begins at the first tag at or after from ends: the index just after it; -1
    /// when the buffer does not hold all of it yet; -2 when that first tag is an end tag. A self-closing tag
    /// and a "stream:stream" start tag are complete by themselves; nested tags of the element's own name
    /// are counted.
    int findElementEnd(int from);
    /// Quick test for the same element: the index of the ">" of the last end tag with the element's name
    /// whose ">" lies at or after lowest; -1 when there is none (or the start tag is incomplete); -2, or the
    /// end of a self-closing or stream tag, as `findElementEnd`. A positive result only says that such an end
    /// tag is there; `findElementEnd` gives the exact end.
    int findElementEndBackward(int from, int lowest);

    // Scanning primitives over [cursor, end). Each returns -1 and leaves the cursor at end when the view
    // ends before it succeeds.
    int cursor() const { return cursor_; }
    void setCursor(int cursor) { cursor_ = cursor; }
    /// The unit at the cursor, cursor advanced.
    int readChar();
    /// Past the next occurrence of the unit; the index after it.
    int skipPast(char16_t unit);
    /// Over units 0x0000-0x0020; the index of the next other unit.
    int skipSpaces();
    /// Past the next "?>"; the index after the ">".
    int skipInstruction();
    /// Over name units (A-Z a-z 0-9 - . : _); the index of the first other unit.
    int scanName();
    /// To the next tag, skipping comments and processing instructions; the index just after its "<".
    int skipToTag();

private:
    template <typename Step>
    int step(Step run);

    const char16_t* buffer_ = nullptr;
    int cursor_ = 0;
    int start_ = 0;
    int end_ = 0;
    int nextChild_ = 0;
};

/// True when buffer[a, a + n) holds the units of s.
bool xmlRangeEqualsString(const char16_t* buffer, int a, int n, const String& s);
/// True when buffer[a, a + n) and buffer[b, b + n) hold the same units.
bool xmlRangesEqual(const char16_t* buffer, int a, int b, int n);
/// buffer[a, a + n) with "&gt;" "&lt;" "&quot;" "&apos;" "&amp;" replaced; any other "&" stays as it is.
String xmlDecodeEntities(const char16_t* buffer, int a, int n);
/// The name without its prefix (after the first ":"); "xmlns" for every "xmlns:..." name.
String xmlLocalName(const String& name);

}  // namespace quorvalen
