#pragma once

#include "OutputStream.h"

namespace quorvalen {

class String;

/// A file opened for writing, created or truncated by `open`. While it is open no other stream of this
/// program can open the same file, for reading or writing (advisory locks). Closed by its destructor. One
/// thread at a time.
class FileOutputStream : public OutputStream {
public:
    FileOutputStream() = default;
    FileOutputStream(const FileOutputStream&) = delete;
    FileOutputStream& operator=(const FileOutputStream&) = delete;
    ~FileOutputStream() override;

    /// Writes all count bytes (retrying short writes); count on success, -1 on any failure (a full disk
    /// included) or when not open.
    int write(const char* buffer, int offset, int count) override;
    /// Closes any open file, then creates the file at path or truncates an existing one. 0 on success; -1
    /// when it cannot be created or another stream has it open, the stream then being closed (an existing
    /// file is left as it was).
    virtual int open(const String& path);
    virtual void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace quorvalen
