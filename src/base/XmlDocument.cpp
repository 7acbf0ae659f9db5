/*
 * Every constructor and assignment here stores the text first and then calls repoint, which
 * rebuilds the inherited view over this object's own units; a view copied from the other object
 * would point into that object's buffer.
 */
#include "XmlDocument.h"

#include <utility>

namespace quorvalen {

XmlDocument::XmlDocument(const String& text) : text_(text) {
    repoint();
}

XmlDocument::XmlDocument(const XmlElement& element) : text_(element.toString()) {
    repoint();
}

XmlDocument::XmlDocument(const XmlDocument& other) : XmlElement(), text_(other.text_) {
    repoint();
}

XmlDocument::XmlDocument(XmlDocument&& other) noexcept : XmlElement(), text_(std::move(other.text_)) {
    repoint();
    // Moving changes the other text as well, so its view is rebuilt to match what it still holds.
    other.repoint();
}

XmlDocument& XmlDocument::operator=(const XmlDocument& other) {
    if (this != &other) {
        text_ = other.text_;
        repoint();
    }
    return *this;
}

XmlDocument& XmlDocument::operator=(XmlDocument&& other) noexcept {
    if (this != &other) {
        text_ = std::move(other.text_);
        repoint();
        other.repoint();
    }
    return *this;
}

void XmlDocument::repoint() {
    static_cast<XmlElement&>(*this) =
        text_.isEmpty() ? XmlElement() : XmlElement(text_.units().data(), 0, text_.length());
}

}  // namespace quorvalen
