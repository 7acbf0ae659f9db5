#pragma once

#include "String.h"
#include "XmlElement.h"

namespace quorvalen {

/// An element that owns its text: a view over its own copy, so a stanza can outlive the buffer it was read
/// from and travel to another thread. Copies and moves always re-point the view at the new object's own
/// text (start 0, end its length, iteration state cleared). An empty text gives the zero view.
class XmlDocument : public XmlElement {
public:
    XmlDocument() = default;
    explicit XmlDocument(const String& text);
    /// A copy of the element's `toString` (with what precedes the element in its view).
    explicit XmlDocument(const XmlElement& element);
    XmlDocument(const XmlDocument& other);
    XmlDocument(XmlDocument&& other) noexcept;
    XmlDocument& operator=(const XmlDocument& other);
    XmlDocument& operator=(XmlDocument&& other) noexcept;
    ~XmlDocument() = default;

    /// The owned text.
    const String& source() const { return text_; }

private:
    void repoint();

    String text_;
};

}  // namespace quorvalen
