#pragma once

namespace quorvalen {

/// A sink of bytes (a file, a socket connection).
class OutputStream {
public:
    virtual ~OutputStream() = default;
    /// Writes count bytes from buffer + offset. Returns count when all of them were written, else -1 (also
    /// when the stream is not open).
    virtual int write(const char* buffer, int offset, int count) = 0;
};

}  // namespace quorvalen
