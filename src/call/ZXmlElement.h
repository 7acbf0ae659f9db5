#pragma once

#include "base/ZString.h"

#include <memory>

/// The call engine's reader of session stanzas: a view of one element inside a byte buffer, answering each
/// question (name, attribute, a child by name, the children in turn) by scanning the bytes again from the
/// view's start. No tree is built.
///
/// Rules: names match exactly, prefix included ("description" does not find "pho:description"); values
/// decode the five named entities, no numeric references; there is no text-content operation. A NUL or a
/// 0xFF byte stops a scan (see the steps). Malformed input gives absent results; no operation reads outside
/// [start, end) of its view.
///
/// Ownership: the view does not own the buffer, which must outlive it and every view made from it. What the
/// look-ups return belongs to the caller; absence is a null pointer.
///
/// Thread: every operation moves the view's cursor, so a view belongs to one thread.
class ZXmlElement {
public:
    /// A view over buffer[start, start + length); a null buffer or a negative start or length gives an empty
    /// view, on which every look-up is absent.
    ZXmlElement(const char* buffer, int start, int length);

    /// The start tag's name as written (prefix included); null when no tag is found.
    std::unique_ptr<ZString> GetName();
    /// The entity-decoded value of the start tag's attribute with exactly this name; null when absent.
    std::unique_ptr<ZString> GetAttribute(const char* name);
    /// The first direct child whose tag name equals the name; null when none or when the element is
    /// self-closing.
    std::unique_ptr<ZXmlElement> FindChild(const char* name);
    /// The next direct child after the last one returned (the first on the first call); null at the end. A
    /// child view may begin with the text or white space before the child's start tag.
    std::unique_ptr<ZXmlElement> NextChild();

    // Scanning steps over [cursor, end); each returns an index or -1.

    /// To the next tag, past comments and processing instructions; the index of the tag's first byte after
    /// "<" (a NUL or 0xFF counts as "<"). With no further tag: the view's last index.
    int SkipToTag();
    /// Past the next occurrence of the byte; the index after it. Fails on NUL, 0xFF and the end.
    int SkipPast(char byte);
    /// Over bytes 1-32 and 128-254; the index of the first byte in 33-127. Fails on NUL, 0xFF and the end.
    int SkipSpaces();
    /// Past the end of a processing instruction ("?" then ">"); the index after it.
    int SkipInstruction();
    /// Over name bytes (A-Z a-z 0-9 - . : _); the index of the first other byte. Fails on 0xFF and when the
    /// name runs to the end.
    int ScanName();
    /// The byte at the cursor as a signed value (0xFF reads -1), cursor advanced; -1 at the end.
    int ReadByte();
    /// The index just after the element whose start tag is the next tag at or after the position; -1 when
    /// that tag is an end tag or the element is incomplete. Only nested tags of the element's own name are
    /// counted.
    int FindElementEnd(int position);
    /// The bytes [offset, offset + length) with "&gt;" "&lt;" "&quot;" "&apos;" "&amp;" replaced; any other
    /// "&" stays. The range is cut to the view.
    std::unique_ptr<ZString> DecodeValue(int offset, int length);
    /// A copy of the bytes [offset, offset + length), cut to the view.
    std::unique_ptr<ZString> NewString(int offset, int length);

    const char* Buffer() const { return buffer_; }
    int Start() const { return start_; }
    int End() const { return end_; }
    int Cursor() const { return cursor_; }
    void SetCursor(int cursor) { cursor_ = cursor; }

private:
    /// The byte at index as unsigned, or -1 outside the view.
    int at(int index) const;
    /// Past the element's own start tag: true with the cursor after its ">", false when there is none or it
    /// is self-closing.
    bool EnterContent();
    bool SameBytes(int a, int b, int length) const;

    const char* buffer_;
    int cursor_ = 0;
    int start_ = 0;
    int end_ = 0;
    int nextChild_ = 0;
    int depth_ = 0;
};
