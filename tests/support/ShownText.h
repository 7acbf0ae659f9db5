#pragma once

// Text as the reader of a page sees it. Names and messages of peers reach a page as directional isolates of
// their own; tests that look for what is shown compare without the isolate marks, and the tests of the
// isolates check where the marks go.

#include <QString>
#include <QTextBlock>
#include <QTextDocument>

#include <string>

namespace testsupport {

/// Whether the unit is one of the isolate marks: U+2066 (left-to-right), U+2067 (right-to-left), U+2068
/// (first strong) and U+2069 (the pop that ends them).
inline bool isIsolateMark(char16_t unit) {
    return unit >= 0x2066 && unit <= 0x2069;
}

/// The text without its isolate marks.
inline QString withoutIsolates(QString text) {
    text.removeIf([](QChar c) { return isIsolateMark(c.unicode()); });
    return text;
}

/// The same for UTF-8 text.
inline std::string withoutIsolates(const std::string& utf8) {
    return withoutIsolates(QString::fromStdString(utf8)).toStdString();
}

/// The text of a page's shown blocks, one a line: what the reader sees. A page keeps hidden, empty blocks
/// between its runs of lines and at its end, which the document's own plain text counts as lines.
inline QString shownBlocksText(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.isVisible()) {
            lines << block.text();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace testsupport
