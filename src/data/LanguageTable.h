#pragma once

#include "base/String.h"

#include <map>
#include <vector>

namespace quorvalen {

/// The user-visible texts, fetched by number: text n is line n of a language text. The English texts are
/// built in (resource LANG 4201, with the language list LANG 301); other languages can come from files in
/// the langs folder ("<code>.txt" and "lang.txt"). A line's two-character sequence backslash-n stands for
/// a line break and is turned into a line feed when the line is stored.
///
/// The table is allocated by whichever of `selectLanguage` and `getLangString` runs first, with every
/// text preset to "UNDEFINED_STRING", and lives as long as its owner. Nothing fails loudly: a missing
/// resource or file leaves the texts as they were.
///
/// Thread: UI thread only; no lock.
class LanguageTable {
public:
    /// Texts 0 to 623.
    static constexpr int kTextCount = 624;

    /// Makes code current. For "en" (exact) the texts are filled from the built-in English text; for any
    /// other code they stay as they are. In every case the built-in language list is added to the list.
    void selectLanguage(const String& code);
    /// A copy of text n; the empty text for a number outside 0 to 623. Loads the texts from the langs
    /// folder first (`loadLanguageFiles`) when no language was selected yet.
    String getLangString(int n);
    /// Allocates the texts when needed, fills them from "<current code>.txt" in the langs folder and adds
    /// the entries of "lang.txt" to the language list. A missing file skips its step; before the data
    /// folder is known nothing is read.
    void loadLanguageFiles();

    /// The code last passed to `selectLanguage` ("en" before that).
    const String& currentCode() const { return code_; }
    /// The languages offered: code to the language's own name (decoded text), in code order.
    const std::map<String, String>& languages() const { return languages_; }

    /// The table of the program.
    static LanguageTable& instance();

private:
    void allocate();
    void storeLine(int n, const String& line);
    void addLanguage(const String& line);

    std::vector<String> texts_;  // empty until allocated
    String code_ = String(u"en");
    std::map<String, String> languages_;
};

/// `LanguageTable::selectLanguage` of the program's table.
void selectLanguage(const String& code);
/// `LanguageTable::getLangString` of the program's table.
String getLangString(int n);

}  // namespace quorvalen
