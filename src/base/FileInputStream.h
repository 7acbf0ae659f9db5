#pragma once

#include "InputStream.h"

namespace quorvalen {

class String;

/// A file opened for reading. Others may read the same file at the same time, but while it is open here no
/// `FileOutputStream` can open it, and it cannot be opened here while a `FileOutputStream` has it (advisory
/// locks, which every stream of this program takes). Closed by its destructor. One thread at a time.
class FileInputStream : public InputStream {
public:
    FileInputStream() = default;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    ~FileInputStream() override;

    int read(char* buffer, int offset, int count) override;
    /// Closes any open file, then opens the existing file at path (UTF-8 on disk). 0 on success; -1 when it
    /// is missing, not a regular file, unreadable or being written, the stream then being closed.
    virtual int open(const String& path);
    virtual void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace quorvalen
