#pragma once

#include "base/String.h"

#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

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

/// Many replacement files for the price of two flushes. While a batch exists, each ReplacementFile committed
/// on its thread is closed without a flush and left under its temporary name; `finish` then flushes the
/// file systems they are on once, renames every file over its target and flushes once more for the
/// renames. A file thus still appears only whole, after a crash or a power cut alike; until `finish` none
/// of the targets has changed. Temporary files not finished are removed when the batch goes.
///
/// Thread: the thread that made it. One batch at a time in the process: a second one made while the first
/// exists does nothing, and its thread's files are flushed one by one as without a batch.
class ReplacementBatch {
public:
    ReplacementBatch();
    ~ReplacementBatch();
    ReplacementBatch(const ReplacementBatch&) = delete;
    ReplacementBatch& operator=(const ReplacementBatch&) = delete;

    /// Flushes, renames and flushes as above. 0, or minus the first system error; a file whose rename
    /// failed is removed (its target then goes to `notPlaced` when given, the first such only), the others
    /// stay in place.
    int finish(std::string* notPlaced = nullptr);

    /// The batch current on this thread, or null.
    static ReplacementBatch* current();
    /// Takes a closed temporary file whose bytes are complete.
    void add(std::string temporary, std::string target);

private:
    std::vector<std::pair<std::string, std::string>> files_;
    bool current_ = false;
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
