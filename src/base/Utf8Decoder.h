#pragma once

#include <memory>

namespace quorvalen {

class InputStream;

/// Turns the UTF-8 bytes of an `InputStream` into UTF-16 units, block by block. Decodes exactly as
/// `String::decodeUtf8` does the whole input at once (RFC 3629: ill-formed parts become U+FFFD, a 4-byte
/// sequence a surrogate pair, a CESU-8 pair its two units), however the source cuts its blocks. A byte order
/// mark is decoded like any other character.
///
/// The source is not owned. One thread at a time.
class Utf8Decoder {
public:
    /// Bytes asked of the source per read.
    static constexpr int kBlockSize = 1024;

    Utf8Decoder();
    Utf8Decoder(const Utf8Decoder&) = delete;
    Utf8Decoder& operator=(const Utf8Decoder&) = delete;
    ~Utf8Decoder();

    /// Makes source (may be null) the source and drops everything buffered or half decoded.
    void reset(InputStream* source);
    InputStream* source() const { return source_; }

    /// Writes at most room decoded units to out[first...] and returns how many (at least 1). Returns as soon
    /// as the buffered bytes are used up; reads the source only when nothing is buffered. -1 when there is
    /// no source or the source has nothing more to give (a read result of 0 or less); a sequence left
    /// unfinished by the end of the source is then decoded as ill-formed first. A room of 0 or less gives 0
    /// and consumes nothing.
    int decode(char16_t* out, int first, int room);

private:
    // Bytes of a sequence cut by the end of a block wait at the front of the buffer for the next block, so
    // the buffer holds a block plus such a tail (at most 5 bytes: a surrogate half and 2 bytes of the next).
    static constexpr int kTailRoom = 8;

    InputStream* source_ = nullptr;
    std::unique_ptr<unsigned char[]> bytes_;
    int position_ = 0;
    int size_ = 0;
    // The second unit of a surrogate pair that did not fit into the caller's room.
    char16_t heldUnit_ = 0;
    bool holding_ = false;
};

}  // namespace quorvalen
