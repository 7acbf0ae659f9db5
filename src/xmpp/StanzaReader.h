#pragma once

#include "base/XmlElement.h"

#include <memory>

namespace quorvalen {

class Utf8Decoder;

/// Cuts the decoded text of an XML stream into complete top-level elements. The text not handed out yet
/// is one window in the buffer; `next` reads more from the decoder until the window begins with a whole
/// element, and hands that out as a view into the buffer. A view stays valid until the next call to
/// `next` or `reset` (the buffer may move); keep an `XmlDocument` to hold it longer.
///
/// The buffer starts at `kInitialCapacity` units and doubles while one element fills it, up to
/// `kMaxCapacity` (16 MiB): an element that does not fit then ends the reader as a failed read.
///
/// One thread at a time.
class StanzaReader {
public:
    static constexpr int kInitialCapacity = 0x40000;
    static constexpr int kMaxCapacity = 0x800000;

    StanzaReader();
    ~StanzaReader();
    StanzaReader(const StanzaReader&) = delete;
    StanzaReader& operator=(const StanzaReader&) = delete;

    /// Makes the decoder (not owned; may be null) the source, drops every buffered unit and clears ended.
    void reset(Utf8Decoder* source);
    /// Sets out to the next complete element and returns true. False with the zero view when there is no
    /// source, or the reader has ended: the source gave nothing more, the window began with an end tag (the
    /// server's stream end), or an element outgrew the buffer limit. Ended stays set until `reset`.
    bool next(XmlElement& out);
    bool isEnded() const { return ended_; }
    /// Set when the last end was an element beyond the buffer limit.
    bool overflowed() const { return overflowed_; }
    int capacity() const { return capacity_; }

private:
    int findEnd(int pass, int latestRead);
    bool makeRoom();

    Utf8Decoder* source_ = nullptr;
    std::unique_ptr<char16_t[]> buffer_;
    int capacity_ = kInitialCapacity;
    int windowStart_ = 0;
    int windowLength_ = 0;
    XmlElement view_;
    bool ended_ = true;
    bool overflowed_ = false;
};

}  // namespace quorvalen
