#pragma once

#include "base/String.h"

#include <string>
#include <string_view>
#include <sys/types.h>

namespace quorvalen {

/// Writes a file so that readers see either the old contents or the complete new ones: the bytes go to a
/// fresh temporary file beside the target, which `commit` flushes to disk and renames over the target, then
/// flushes the folder so the rename itself survives a power cut. A file that is never committed is removed
/// when the object goes, so a failed write leaves no partial file and keeps the old one. One thread at a
/// time.
class ReplacementFile {
public:
    ReplacementFile() = default;
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    /// Creates the temporary file (mode as given, less the process umask). 0, or minus the system error.
    int open(const String& target, mode_t mode);
    /// The same with a temporary file of a fixed name (in the target's folder), for files whose writer is
    /// known to be alone: a leftover of an interrupted earlier write is removed first, and a symbolic link
    /// in its place is removed, never followed.
    int open(const String& target, const String& temporary, mode_t mode);
    /// The temporary file's descriptor (-1 when not open); it stays owned by this object.
    int fd() const { return fd_; }
    /// Writes all bytes. 0, or minus the system error.
    int write(std::string_view bytes);
    /// Flushes, closes and renames the temporary file over the target. 0, or minus the system error (the
    /// temporary file is then removed).
    int commit();
    /// Removes the temporary file; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temporary_;
    int fd_ = -1;
};

/// Replaces the file at path with the bytes through a ReplacementFile. 0, or minus the system error.
int writeFileReplacing(const String& path, std::string_view bytes, mode_t mode);

/// True for a file name `ReplacementFile::open(target, mode)` gives its temporary files: the target's name,
/// ".tmp-" and ten lower-case letters or digits.
bool isReplacementTemporaryName(std::string_view name);

/// Deletes the temporary files of replacements that never ended (a process killed between writing and
/// renaming) in the folder, not in its subfolders. Only a process that knows no other writer is at work in
/// the folder may call it. The number of files deleted.
int removeStaleReplacementFiles(const String& folder);

}  // namespace quorvalen
