#pragma once
// What a line of a chat page shows of its links and of the program's own words, measured from where Qt lays
// each character out: how each link reads on the screen against the address it opens (the pieces of the
// address in its order, each as it reads on its own), and how the characters the program wrote around the
// pieces of a peer's text read against their order in the text.

#include "PaintedText.h"

#include "base/BidiIsolation.h"

#include <QGlyphRun>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace quorvalen::pagetest {

/// The scheme of the page's own links to the rest of a long message, which open no address.
inline const QString kMoreScheme = QStringLiteral("quorvalen-more:");

/// The address of a link to the rest of a long message among the blocks from the one given on, or empty.
inline QString moreLinkFrom(const QTextBlock& from) {
    for (QTextBlock block = from; block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref().startsWith(kMoreScheme)) {
                return it.fragment().charFormat().anchorHref();
            }
        }
    }
    return {};
}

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

/// A link of a line: the address it opens, how its characters read on the screen from left to right (white
/// space and what takes no room left out, a character drawn blank as a space), and what it holds in the
/// order of its text (white space and the marks that lay it out left out), in the font it is drawn in.
struct ShownLink {
    QString href;
    QString reads;
    QString text;
    QFont font;
};

/// Whether the character is drawn without ink: every glyph the layout draws for it is empty.
inline bool drawnBlank(const QTextLayout& layout, int index) {
    const QList<QGlyphRun> runs = layout.glyphRuns(index, 1);
    return std::all_of(runs.begin(), runs.end(), [](const QGlyphRun& run) {
        const QList<quint32> glyphs = run.glyphIndexes();
        return std::all_of(glyphs.begin(), glyphs.end(),
                           [&](quint32 glyph) { return run.rawFont().pathForGlyph(glyph).isEmpty(); });
    });
}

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
            links.push_back({href, QString(), QString(),
                             fragment.charFormat().font().resolve(block.document()->defaultFont())});
        }
        for (int i = 0; i < fragment.length(); ++i) {
            linkOf[from + i] = links.size() - 1;
        }
        runEnd = from + fragment.length();
    }
    const QString text = block.text();
    for (const auto& [index, link] : linkOf) {
        if (!text.at(index).isSpace() && text.at(index).category() != QChar::Other_Format) {
            links[link].text += text.at(index);
        }
    }
    std::vector<PaintedCharacter> painted = paintedCharacters(*block.layout(), text);
    std::stable_sort(painted.begin(), painted.end(),
                     [](const PaintedCharacter& a, const PaintedCharacter& b) {
                         return a.box.top() != b.box.top() ? a.box.top() < b.box.top()
                                                           : a.box.center().x() < b.box.center().x();
                     });
    for (const PaintedCharacter& c : painted) {
        const auto link = linkOf.find(c.index);
        if (link != linkOf.end() && !text.at(c.index).isSpace()) {
            links[link->second].reads +=
                drawnBlank(*block.layout(), c.index) ? QChar(QLatin1Char(' ')) : text.at(c.index);
        }
    }
    return links;
}

/// Whether the character sets two pieces of an address apart on a page (the scheme, the labels of its host,
/// the segments of its path, the names and values of its query, its fragment): the delimiters of an address,
/// the marks that part a segment or a query, the full stop and those a browser takes for one in a host.
inline bool separatesAddressPieces(QChar c) {
    return QStringView(u":/?#[]@!$&'()*+,;=.\u3002\uFF0E\uFF61").contains(c);
}

/// How a link that holds the text must read on the screen: the pieces of its address in the order the text
/// names them, the marks between them as they stand, and each piece as it reads laid out on its own in the
/// direction of its first letter (a piece of Hebrew or Arabic right to left in its own place).
inline QString expectedReading(const QString& text, const QFont& font) {
    QString reading;
    for (int at = 0; at < text.size();) {
        if (separatesAddressPieces(text.at(at))) {
            reading += text.at(at++);
            continue;
        }
        int end = at;
        while (end < text.size() && !separatesAddressPieces(text.at(end))) {
            ++end;
        }
        const QString piece = text.mid(at, end - at);
        Qt::LayoutDirection direction = Qt::LeftToRight;
        for (const QChar c : piece) {
            if (c.direction() == QChar::DirL) {
                break;
            }
            if (c.direction() == QChar::DirR || c.direction() == QChar::DirAL) {
                direction = Qt::RightToLeft;
                break;
            }
        }
        reading += readingOrder(
            piece, [](int) { return true; }, font, direction);
        at = end;
    }
    return reading;
}

/// The address a link that holds so opens by the page's rule: its text without one ".", "," or ":" at its
/// end, after "http://" when it does not start with "http://" or "https://", or after "conference:" when it
/// is the address of a room.
inline QString addressOf(const QString& reads) {
    QString address = reads;
    if (address.endsWith(QLatin1Char('.')) || address.endsWith(QLatin1Char(',')) ||
        address.endsWith(QLatin1Char(':'))) {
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

/// What is wrong with how the link reads: empty when it reads as the address it opens, its pieces in the
/// order the address names them (`expectedReading`), and opens what it holds by the page's rule
/// (`addressOf`).
inline std::string faultOf(const ShownLink& link) {
    if (addressOf(link.text) != link.href) {
        return "a link holds \"" + link.text.toStdString() + "\" and opens \"" + link.href.toStdString() +
               "\"";
    }
    const QString expected = expectedReading(link.text, link.font);
    if (link.reads != expected) {
        return "a link reads \"" + link.reads.toStdString() + "\", not \"" + expected.toStdString() +
               "\", and opens \"" + link.href.toStdString() + "\"";
    }
    return {};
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
