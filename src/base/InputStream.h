#pragma once

namespace quorvalen {

/// A source of bytes (a file, a socket connection).
class InputStream {
public:
    virtual ~InputStream() = default;
    /// Reads up to count bytes into buffer + offset. Returns the number of bytes placed (at least 1), 0 at
    /// the end of the data, -1 on an error or when the stream is not open. Blocks until one of these.
    virtual int read(char* buffer, int offset, int count) = 0;
};

}  // namespace quorvalen
