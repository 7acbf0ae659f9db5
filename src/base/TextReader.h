#pragma once

#include "FileInputStream.h"
#include "Utf8Decoder.h"

#include <vector>

namespace quorvalen {

class String;

/// Reads a UTF-8 text file line by line. Only the pair CR LF ends a line (a lone CR or LF belongs to the
/// line); a final CR LF does not make an extra empty line; a byte order mark stays at the front of the
/// first line as U+FEFF.
///
/// The line buffer starts at the capacity given and grows when a line does not fit, so a long line is
/// returned whole and the lines after it are read as usual. One thread at a time.
class TextReader {
public:
    explicit TextReader(int capacity = 1024);
    TextReader(const TextReader&) = delete;
    TextReader& operator=(const TextReader&) = delete;
    ~TextReader();

    /// Closes any open file and opens path. 0 on success, else the error of `FileInputStream::open`; after
    /// a failure `readLine` returns false.
    int open(const String& path);
    /// Sets line to the next line and returns true, or empties it and returns false when nothing is left
    /// (and on every later call).
    bool readLine(String& line);

private:
    Utf8Decoder decoder_;
    FileInputStream file_;
    std::vector<char16_t> units_;
    int start_ = 0;
    int count_ = 0;     // -1 once the end has been reported
    int searched_ = 0;  // units at the front of the unreturned ones already known to hold no CR LF
};

}  // namespace quorvalen
