#pragma once
// What a line of a chat page shows of its links and of the program's own words, measured from where Qt lays
// each character out: how each link reads on the screen against the address it opens, and how the characters
// the program wrote around the pieces of a peer's text read against their order in the text.

#include "PaintedText.h"

#include "base/BidiIsolation.h"

#include <QTextBlock>

#include <algorithm>
#include <map>
#include <vector>

namespace quorvalen::pagetest {

/// The scheme of the page's own links to the rest of a long message, which open no address.
inline const QString kMoreScheme = QStringLiteral("quorvalen-more:");

/// The characters of the block that take room, in the order the screen shows them: row by row from the
/// top, each row from the left (from the right in a line laid out right to left).
inline std::vector<PaintedCharacter> inShownOrder(const QTextBlock& block) {
    std::vector<PaintedCharacter> painted = paintedCharacters(*block.layout(), block.text());
    const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
    std::stable_sort(painted.begin(), painted.end(),
                     [&](const PaintedCharacter& a, const PaintedCharacter& b) {
                         if (a.box.top() != b.box.top()) {
                             return a.box.top() < b.box.top();
                         }
                         return rightToLeft ? a.box.center().x() > b.box.center().x()
                                            : a.box.center().x() < b.box.center().x();
                     });
    return painted;
}

/// A link of a line: the address it opens, and how its characters read on the screen from left to right
/// (white space and what takes no room left out).
struct ShownLink {
    QString href;
    QString reads;
};

/// The links of the block that open an address (not the page's "more"), each as it reads.
inline std::vector<ShownLink> linksOf(const QTextBlock& block) {
    // Each link's characters, by index of the block's text; a link is one run of the same address.
    std::map<int, std::size_t> linkOf;
    std::vector<ShownLink> links;
    int runEnd = -1;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QString href =
            fragment.charFormat().isAnchor() ? fragment.charFormat().anchorHref() : QString();
        if (href.isEmpty() || href.startsWith(kMoreScheme)) {
            continue;
        }
        const int from = fragment.position() - block.position();
        if (links.empty() || links.back().href != href || runEnd != from) {
            links.push_back({href, QString()});
        }
        for (int i = 0; i < fragment.length(); ++i) {
            linkOf[from + i] = links.size() - 1;
        }
        runEnd = from + fragment.length();
    }
    const QString text = block.text();
    std::vector<PaintedCharacter> painted = paintedCharacters(*block.layout(), text);
    std::stable_sort(painted.begin(), painted.end(),
                     [](const PaintedCharacter& a, const PaintedCharacter& b) {
                         return a.box.top() != b.box.top() ? a.box.top() < b.box.top()
                                                           : a.box.center().x() < b.box.center().x();
                     });
    for (const PaintedCharacter& c : painted) {
        const auto link = linkOf.find(c.index);
        if (link != linkOf.end() && !text.at(c.index).isSpace()) {
            links[link->second].reads += text.at(c.index);
        }
    }
    return links;
}

/// The address a link that reads so opens by the page's rule: its text without one "." or "," at its end,
/// after "http://" when it does not start with "http://" or "https://", or after "conference:" when it is the
/// address of a room.
inline QString addressOf(const QString& reads) {
    QString address = reads;
    if (address.endsWith(QLatin1Char('.')) || address.endsWith(QLatin1Char(','))) {
        address.chop(1);
    }
    const QString lower = reads.toLower();
    if (lower.startsWith(QStringLiteral("http://")) || lower.startsWith(QStringLiteral("https://"))) {
        return address;
    }
    return (lower.contains(QStringLiteral("@conference.")) ? QStringLiteral("conference:")
                                                           : QStringLiteral("http://")) +
           address;
}

/// The characters the program wrote in a line, outside every isolate it holds (the pieces of a peer's text),
/// that take room: in the order the text holds them, and as the screen shows them (`inShownOrder`). In a line
/// that reads in their direction, the two are the same.
struct ProgramWords {
    QString written;
    QString shown;
};

inline ProgramWords programWordsOf(const QTextBlock& block) {
    const QString text = block.text();
    std::vector<bool> own(static_cast<std::size_t>(text.size()), false);
    ProgramWords words;
    int depth = 0;
    for (int i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (opensIsolate(unit)) {
            ++depth;
        } else if (unit == kPopDirectionalIsolate) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && !text.at(i).isSpace() && text.at(i).category() != QChar::Other_Format &&
                   text.at(i) != QChar::ObjectReplacementCharacter) {
            own[static_cast<std::size_t>(i)] = true;
            words.written += text.at(i);
        }
    }
    for (const PaintedCharacter& c : inShownOrder(block)) {
        if (own[static_cast<std::size_t>(c.index)]) {
            words.shown += text.at(c.index);
        }
    }
    return words;
}

}  // namespace quorvalen::pagetest
