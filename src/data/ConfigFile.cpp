/*
 * Reads and replaces whole text files in the config folder; when that folder is not known (an
 * empty path), both functions stop before a bare file name could be resolved against the working
 * directory.
 */
#include "ConfigFile.h"

#include "base/DataFolders.h"
#include "base/ReplacementFile.h"
#include "base/TextReader.h"

namespace quorvalen {

Vector<String> readConfigLines(const String& fileName) {
    Vector<String> lines;
    const String folder = configFolder();
    TextReader reader(1024);
    if (folder.isEmpty() || reader.open(folder + fileName) != 0) {
        return lines;
    }
    for (String line; reader.readLine(line);) {
        lines.push_back(line);
    }
    return lines;
}

int writeConfigFile(const String& fileName, const String& text, const String& temporaryName) {
    const String folder = configFolder();
    if (folder.isEmpty()) {
        return -2;
    }
    if (temporaryName.isEmpty()) {
        return writeFileReplacing(folder + fileName, text.toUtf8(), 0600);
    }
    // Each step runs only while the result is still 0, so a failed open or write never reaches the
    // commit, and the first error is the one returned.
    ReplacementFile file;
    int result = file.open(folder + fileName, folder + temporaryName, 0600);
    if (result == 0) {
        result = file.write(text.toUtf8());
    }
    if (result == 0) {
        result = file.commit();
    }
    return result;
}

}  // namespace quorvalen
