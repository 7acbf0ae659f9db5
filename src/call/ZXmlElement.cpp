#include "ZXmlElement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr char kStreamTag[] = "stream:stream";
constexpr int kStreamTagLength = 13;

bool isNameByte(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == ':' || c == '_';
}

bool isStopByte(int c) {
    return c == 0 || c == 0xFF;
}

}  // namespace

ZXmlElement::ZXmlElement(const char* buffer, int start, int length) : buffer_(buffer) {
    if (buffer == nullptr || start < 0 || length < 0 || length > INT32_MAX - start) {
        buffer_ = nullptr;
        return;
    }
    start_ = start;
    end_ = start + length;
    cursor_ = start;
}

int ZXmlElement::at(int index) const {
    if (buffer_ == nullptr || index < start_ || index >= end_) {
        return -1;
    }
    return static_cast<unsigned char>(buffer_[index]);
}

bool ZXmlElement::SameBytes(int a, int b, int length) const {
    return std::memcmp(buffer_ + a, buffer_ + b, static_cast<size_t>(length)) == 0;
}

int ZXmlElement::ReadByte() {
    if (cursor_ < start_ || cursor_ >= end_) {
        return -1;
    }
    return static_cast<signed char>(buffer_[cursor_++]);
}

int ZXmlElement::SkipPast(char byte) {
    const int wanted = static_cast<unsigned char>(byte);
    cursor_ = std::max(cursor_, start_);
    for (; cursor_ < end_; ++cursor_) {
        const int c = at(cursor_);
        if (c == wanted) {
            return ++cursor_;
        }
        if (isStopByte(c)) {
            return -1;
        }
    }
    return -1;
}

int ZXmlElement::SkipSpaces() {
    cursor_ = std::max(cursor_, start_);
    for (; cursor_ < end_; ++cursor_) {
        const int c = at(cursor_);
        if (isStopByte(c)) {
            return -1;
        }
        if (c >= 33 && c <= 127) {
            return cursor_;
        }
    }
    return -1;
}

int ZXmlElement::SkipInstruction() {
    for (;;) {
        if (SkipPast('?') < 0) {
            return -1;
        }
        // The byte after "?" is taken whatever it is, so "??>" does not end the instruction.
        const int c = ReadByte();
        if (c == '>') {
            return cursor_;
        }
        if (c == -1) {
            return -1;
        }
    }
}

int ZXmlElement::ScanName() {
    cursor_ = std::max(cursor_, start_);
    for (; cursor_ < end_; ++cursor_) {
        const int c = at(cursor_);
        if (c == 0xFF) {
            return -1;
        }
        if (!isNameByte(c)) {
            return cursor_;
        }
    }
    return -1;
}

int ZXmlElement::SkipToTag() {
    for (;;) {
        cursor_ = std::max(cursor_, start_);
        if (cursor_ >= end_) {
            return -1;
        }
        while (cursor_ < end_) {
            const int c = at(cursor_++);
            if (c == '<' || isStopByte(c)) {
                break;
            }
        }
        if (cursor_ >= end_) {
            cursor_ = end_ - 1;
            return cursor_;
        }
        const int next = at(cursor_);
        if (next == '!') {
            // A comment ends at the first "-", "-", ">" found in that order.
            ++cursor_;
            if (SkipPast('-') < 0 || SkipPast('-') < 0 || SkipPast('>') < 0) {
                return -1;
            }
        } else if (next == '?') {
            ++cursor_;
            if (SkipInstruction() < 0) {
                return -1;
            }
        } else {
            return cursor_;
        }
    }
}

int ZXmlElement::FindElementEnd(int position) {
    depth_ = 0;
    cursor_ = position;
    const int tag = SkipToTag();
    if (tag < 0) {
        return -1;
    }
    const int first = at(tag);
    if (first == '/' || first == 0xFF) {
        return -1;
    }
    const int nameEnd = ScanName();
    if (nameEnd < 0) {
        return -1;
    }
    const int nameLength = nameEnd - tag;
    const int afterTag = SkipPast('>');
    if (afterTag < 0) {
        return -1;
    }
    if (at(afterTag - 2) == '/') {
        return afterTag;
    }
    if (nameLength == kStreamTagLength && std::memcmp(buffer_ + tag, kStreamTag, kStreamTagLength) == 0) {
        return afterTag;
    }
    while (cursor_ < end_) {
        const int t = SkipToTag();
        // A tag on the view's last byte cannot close anything, and scanning on from it would not move.
        if (t < 0 || t == end_ - 1) {
            return -1;
        }
        const int c = at(t);
        if (c == 0xFF) {
            return -1;
        }
        const bool endTag = c == '/';
        const int nameAt = endTag ? t + 1 : t;
        cursor_ = nameAt;
        const int e = ScanName();
        if (e < 0 || e - nameAt != nameLength || !SameBytes(nameAt, tag, nameLength)) {
            continue;
        }
        if (endTag) {
            if (depth_ == 0) {
                // The element ends after the end tag's ">", wherever it is: white space may come before it.
                return SkipPast('>');
            }
            --depth_;
        } else {
            ++depth_;
            const int after = SkipPast('>');
            if (after >= 0 && at(after - 2) == '/') {
                --depth_;
            }
        }
    }
    return -1;
}

std::unique_ptr<ZString> ZXmlElement::NewString(int offset, int length) {
    const int64_t from = std::max<int64_t>(offset, start_);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(offset) + length, end_);
    if (buffer_ == nullptr || to < from) {
        return std::make_unique<ZString>("");
    }
    return std::make_unique<ZString>(buffer_ + from, static_cast<int>(to - from));
}

std::unique_ptr<ZString> ZXmlElement::DecodeValue(int offset, int length) {
    const int64_t from = std::max<int64_t>(offset, start_);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(offset) + length, end_);
    if (buffer_ == nullptr || to <= from ||
        std::memchr(buffer_ + from, '&', static_cast<size_t>(to - from)) == nullptr) {
        return NewString(offset, length);
    }
    struct Entity {
        const char* text;
        int length;
        char byte;
    };
    static const Entity entities[] = {
        {"&gt;", 4, '>'}, {"&lt;", 4, '<'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}, {"&amp;", 5, '&'},
    };
    std::string out;
    out.reserve(static_cast<size_t>(to - from));
    for (int64_t i = from; i < to;) {
        if (buffer_[i] == '&') {
            const Entity* found = nullptr;
            for (const Entity& entity : entities) {
                if (i + entity.length <= to && std::memcmp(buffer_ + i, entity.text, entity.length) == 0) {
                    found = &entity;
                    break;
                }
            }
            if (found != nullptr) {
                out += found->byte;
                i += found->length;
                continue;
            }
        }
        out += buffer_[i++];
    }
    return std::make_unique<ZString>(out.data(), static_cast<int>(out.size()));
}

std::unique_ptr<ZString> ZXmlElement::GetName() {
    cursor_ = start_;
    const int tag = SkipToTag();
    const int nameEnd = tag < 0 ? -1 : ScanName();
    if (nameEnd < 0) {
        return nullptr;
    }
    return NewString(tag, nameEnd - tag);
}

std::unique_ptr<ZString> ZXmlElement::GetAttribute(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    const size_t wantedLength = std::strlen(name);
    cursor_ = start_;
    if (SkipToTag() < 0 || ScanName() < 0) {
        return nullptr;
    }
    // Each failed step leaves the cursor on a stop byte or at the end, where the next skip gives up.
    for (;;) {
        const int nameAt = SkipSpaces();
        if (nameAt < 0) {
            return nullptr;
        }
        const int c = at(nameAt);
        if (c == '/' || c == '>') {
            return nullptr;
        }
        const int nameEnd = ScanName();
        if (nameEnd < 0 || SkipPast('=') < 0 || SkipSpaces() < 0) {
            continue;
        }
        const int quote = ReadByte();
        if (quote < 0) {
            continue;
        }
        const int valueAt = cursor_;
        const int afterValue = SkipPast(static_cast<char>(quote));
        if (afterValue < 0) {
            continue;
        }
        if (static_cast<size_t>(nameEnd - nameAt) == wantedLength &&
            std::memcmp(buffer_ + nameAt, name, wantedLength) == 0) {
            return DecodeValue(valueAt, afterValue - 1 - valueAt);
        }
    }
}

bool ZXmlElement::EnterContent() {
    cursor_ = start_;
    if (SkipToTag() < 0) {
        return false;
    }
    const int afterTag = SkipPast('>');
    return afterTag >= 0 && at(afterTag - 2) != '/';
}

std::unique_ptr<ZXmlElement> ZXmlElement::FindChild(const char* name) {
    if (name == nullptr || !EnterContent()) {
        return nullptr;
    }
    const size_t wantedLength = std::strlen(name);
    while (cursor_ < end_) {
        const int p = cursor_;
        const int e = FindElementEnd(p);
        if (e < 0) {
            return nullptr;
        }
        cursor_ = p;
        const int tag = SkipToTag();
        const int nameEnd = tag < 0 ? -1 : ScanName();
        if (nameEnd >= 0 && static_cast<size_t>(nameEnd - tag) == wantedLength &&
            std::memcmp(buffer_ + tag, name, wantedLength) == 0) {
            return std::make_unique<ZXmlElement>(buffer_, p, e - p);
        }
        cursor_ = e;
    }
    return nullptr;
}

std::unique_ptr<ZXmlElement> ZXmlElement::NextChild() {
    if (nextChild_ == 0) {
        if (!EnterContent()) {
            return nullptr;
        }
    } else {
        cursor_ = nextChild_;
    }
    const int p = cursor_;
    if (p >= end_) {
        return nullptr;
    }
    const int e = FindElementEnd(p);
    if (e < 0) {
        return nullptr;
    }
    nextChild_ = e;
    return std::make_unique<ZXmlElement>(buffer_, p, e - p);
}
