#include "LanguageTable.h"

#include "base/DataFolders.h"
#include "base/TextReader.h"
#include "base/TextUtils.h"
#include "base/Vector.h"
#include "platform/Resources.h"

namespace quorvalen {

namespace {

constexpr int kEnglishTexts = 4201;
constexpr int kLanguageList = 301;

/// The lines of a text, each ended by CR LF; whatever follows the last CR LF is not a line. A lone CR or
/// LF stays inside its line.
Vector<String> crlfLines(const String& text) {
    Vector<String> lines;
    const String end(u"\r\n");
    for (int from = 0, at; (at = text.indexOf(end, from)) >= 0; from = at + 2) {
        lines.push_back(text.substring(from, at));
    }
    return lines;
}

}  // namespace

void LanguageTable::allocate() {
    if (texts_.empty()) {
        texts_.assign(kTextCount, String(u"UNDEFINED_STRING"));
    }
}

void LanguageTable::storeLine(int n, const String& line) {
    texts_[static_cast<std::size_t>(n)] = replaceAll(line, String(u"\\n"), String(u"\n"));
}

void LanguageTable::addLanguage(const String& line) {
    const int tab = line.indexOf(String(u"\t"));
    if (tab < 0) {
        return;
    }
    const String code = line.substring(0, tab).trim();
    const String name = line.substring(tab + 1).trim();
    if (!code.isEmpty() && !name.isEmpty()) {
        languages_[code] = name;
    }
}

void LanguageTable::selectLanguage(const String& code) {
    allocate();
    code_ = code;
    if (code == String(u"en")) {
        const Vector<String> lines = crlfLines(loadResourceText(String(u"LANG"), kEnglishTexts));
        for (int n = 0; n < lines.count() && n < kTextCount; ++n) {
            storeLine(n, lines[static_cast<std::size_t>(n)]);
        }
    }
    // The names are UTF-8 in the resource; they are kept as text, like those read from "lang.txt".
    for (const String& line : crlfLines(loadResourceText(String(u"LANG"), kLanguageList).decodeUtf8())) {
        addLanguage(line);
    }
}

void LanguageTable::loadLanguageFiles() {
    allocate();
    const String folder = langsFolder();
    if (folder.isEmpty()) {
        return;  // no data folder yet: never read names relative to the working directory
    }
    String line;
    TextReader texts(1024);
    if (texts.open(folder + code_ + String(u".txt")) == 0) {
        for (int n = 0; n < kTextCount && texts.readLine(line); ++n) {
            storeLine(n, line);
        }
    }
    TextReader list(1024);
    if (list.open(folder + String(u"lang.txt")) == 0) {
        while (list.readLine(line)) {
            addLanguage(line);
        }
    }
}

String LanguageTable::getLangString(int n) {
    if (texts_.empty()) {
        loadLanguageFiles();
    }
    if (n < 0 || n >= kTextCount) {
        return String();
    }
    return texts_[static_cast<std::size_t>(n)];
}

LanguageTable& LanguageTable::instance() {
    static LanguageTable table;
    return table;
}

void selectLanguage(const String& code) {
    LanguageTable::instance().selectLanguage(code);
}

String getLangString(int n) {
    return LanguageTable::instance().getLangString(n);
}

}  // namespace quorvalen
