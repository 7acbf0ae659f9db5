#pragma once
// What a page shows of its text, measured from where Qt lays each character out and from the pixels on the
// screen, apart from the page's own idea of its selection: which characters the picture shows highlighted,
// and the order in which a text reads laid out in one row, the page's line or the same line pasted elsewhere.

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QPalette>
#include <QRawFont>
#include <QString>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace quorvalen::pagetest {

/// One character as a layout paints it: its index in the layout's text, and its box in the layout's
/// coordinates, from its glyphs' origins across their advances (a picture's, across its width), its row's
/// height up and down.
struct PaintedCharacter {
    int index = 0;
    QRectF box;
};

/// The characters of a laid-out text that take room in its rows: not the formatting marks (the direction
/// marks), the line separators and the other characters Qt gives no advance. Pictures (a smiley in the line)
/// count, by the room their objects take. Characters that share one glyph (a ligature, "fi") share its box
/// in equal parts in the order they read, as Qt puts the cursor and the highlight between them. The text is
/// the layout's (a block's layout reads its text from the block).
inline std::vector<PaintedCharacter> paintedCharacters(const QTextLayout& layout, const QString& text) {
    /// Where a character's glyphs are, and which glyphs they are: characters of one ligature have the same.
    struct Glyphs {
        std::vector<std::tuple<quint32, qreal, qreal>> placed;
        std::pair<qreal, qreal> across{0, 0};
        bool rightToLeft = false;
    };
    std::vector<std::optional<Glyphs>> glyphs(static_cast<std::size_t>(text.size()));
    for (int i = 0; i < text.size(); ++i) {
        // Qt gives the marks a glyph of no advance, which the glyph's font would give one.
        const QChar c = text.at(i);
        const QTextLine row = layout.lineForTextPosition(i);
        if (c.category() == QChar::Other_Format || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator || !row.isValid()) {
            continue;
        }
        Glyphs found;
        std::optional<std::pair<qreal, qreal>> across;
        const auto take = [&](qreal from, qreal to) {
            across = across ? std::make_pair(std::min(across->first, std::min(from, to)),
                                             std::max(across->second, std::max(from, to)))
                            : std::make_pair(std::min(from, to), std::max(from, to));
        };
        if (c == QChar::ObjectReplacementCharacter) {
            take(row.cursorToX(i), row.cursorToX(i + 1));
        } else {
            for (const QGlyphRun& run : layout.glyphRuns(i, 1)) {
                const QList<quint32> indexes = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(indexes);
                found.rightToLeft = run.isRightToLeft();
                for (qsizetype g = 0; g < indexes.size() && g < advances.size(); ++g) {
                    take(positions[g].x(), positions[g].x() + advances[g].x());
                    found.placed.emplace_back(indexes[g], positions[g].x(), positions[g].y());
                }
            }
        }
        if (across && across->second - across->first >= 1) {
            found.across = *across;
            glyphs[static_cast<std::size_t>(i)] = std::move(found);
        }
    }
    std::vector<PaintedCharacter> painted;
    for (int i = 0; i < text.size();) {
        const std::optional<Glyphs>& first = glyphs[static_cast<std::size_t>(i)];
        if (!first) {
            ++i;
            continue;
        }
        // The characters after it on the same glyphs: one ligature.
        int end = i + 1;
        while (!first->placed.empty() && end < text.size() && glyphs[static_cast<std::size_t>(end)] &&
               glyphs[static_cast<std::size_t>(end)]->placed == first->placed) {
            ++end;
        }
        const QTextLine row = layout.lineForTextPosition(i);
        const qreal share = (first->across.second - first->across.first) / (end - i);
        for (int k = 0; k < end - i; ++k) {
            const int place = first->rightToLeft ? end - i - 1 - k : k;
            const qreal left = first->across.first + share * place;
            painted.push_back(
                {i + k, QRectF(QPointF(left, row.y()), QPointF(left + share, row.y() + row.height()))});
        }
        i = end;
    }
    return painted;
}

/// How the characters of a text read, laid out in one row in the direction given (a row more after each line
/// separator): the kept ones (by index) from left to right, row by row, white space and characters that take
/// no room left out.
inline QString readingOrder(const QString& text, const std::function<bool(int)>& keep, const QFont& font,
                            Qt::LayoutDirection direction) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // A row up to each line separator, as a page lays out its line.
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(1e6);
        row.setPosition(QPointF(0, y));
        y += row.height();
    }
    layout.endLayout();
    std::vector<std::pair<QPointF, QChar>> shown;
    for (const PaintedCharacter& c : paintedCharacters(layout, text)) {
        if (!text.at(c.index).isSpace() && keep(c.index)) {
            shown.emplace_back(c.box.center(), text.at(c.index));
        }
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    QString order;
    for (const auto& [x, c] : shown) {
        order += c;
    }
    return order;
}

/// A character of a page and where the page paints it, in page coordinates.
struct PageCharacter {
    int position = 0;
    QChar character;
    QRectF box;
};

/// The characters the page paints in its visible blocks that reach between the page heights top and
/// bottom.
inline std::vector<PageCharacter> pageCharacters(const QTextDocument& document, qreal top, qreal bottom) {
    std::vector<PageCharacter> characters;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QRectF rect = layout->blockBoundingRect(block);
        if (!block.isVisible() || block.layout() == nullptr || rect.bottom() < top || rect.top() > bottom) {
            continue;
        }
        const QString text = block.text();
        for (const PaintedCharacter& c : paintedCharacters(*block.layout(), text)) {
            const QRectF box = c.box.translated(rect.topLeft());
            if (box.bottom() > top && box.top() < bottom) {
                characters.push_back({block.position() + c.index, text.at(c.index), box});
            }
        }
    }
    return characters;
}

/// What the picture of a viewport scrolled to scrollTop shows of a character: from 0 (not highlighted) to 1
/// (highlighted). A selected letter is drawn in the highlighted-text colour over the highlight, so each of
/// its pixels is a blend of the two; an unselected one in its own colour over the page, so its pixels are
/// blends of those. The share is that of the first kind among the pixels that are either (those in the page's
/// and the highlighted text's colour, white here, tell nothing). A picture, which Qt tints when selected, is
/// measured by the pixels that show the highlight itself where it is clear. Only the pixel columns a pixel
/// inside the box count: a neighbour's highlight, which Qt rounds to whole pixels, may take the one at either
/// edge. The picture is in QImage::Format_RGB32, as `onScreen` gives it.
inline qreal highlightedShare(const PageCharacter& character, const QImage& viewport, int scrollTop,
                              const QPalette& palette) {
    const auto channels = [](QRgb colour) {
        return std::array<float, 3>{static_cast<float>(qRed(colour)), static_cast<float>(qGreen(colour)),
                                    static_cast<float>(qBlue(colour))};
    };
    const auto distance = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    };
    const std::array<float, 3> page = channels(palette.color(QPalette::Base).rgb());
    const std::array<float, 3> text = channels(palette.color(QPalette::HighlightedText).rgb());
    const QRectF box = character.box.translated(0, -scrollTop);
    const int middle = qFloor(box.center().x());
    const int left = std::max(0, std::min(middle, qCeil(box.left()) + 1));
    const int right = std::min(viewport.width() - 1, std::max(middle, qFloor(box.right()) - 2));
    const int top = std::max(0, qCeil(box.top()));
    const int bottom = std::min(viewport.height() - 1, qFloor(box.bottom()) - 1);
    const bool picture = character.character == QChar::ObjectReplacementCharacter;
    int highlighted = 0;
    int other = 0;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        const QRgb highlightRgb = palette.color(group, QPalette::Highlight).rgb();
        const std::array<float, 3> highlight = channels(highlightRgb);
        const std::array<float, 3> along{text[0] - highlight[0], text[1] - highlight[1],
                                         text[2] - highlight[2]};
        const float length = along[0] * along[0] + along[1] * along[1] + along[2] * along[2];
        int lit = 0;
        int unlit = 0;
        for (int y = top; y <= bottom; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(viewport.constScanLine(y));
            for (int x = left; x <= right; ++x) {
                if (picture) {
                    ((line[x] | 0xff000000u) == (highlightRgb | 0xff000000u) ? lit : unlit) += 1;
                    continue;
                }
                const std::array<float, 3> at = channels(line[x]);
                // Near the page's colour or the highlighted text's: the edges of either kind of glyph.
                if (distance(at, text) < 64 || distance(at, page) < 64) {
                    continue;
                }
                // How far the pixel is from the blends of the highlight with the highlighted text.
                const float t =
                    std::clamp(((at[0] - highlight[0]) * along[0] + (at[1] - highlight[1]) * along[1] +
                                (at[2] - highlight[2]) * along[2]) /
                                   length,
                               0.0f, 1.0f);
                const std::array<float, 3> blend{highlight[0] + t * along[0], highlight[1] + t * along[1],
                                                 highlight[2] + t * along[2]};
                (distance(at, blend) < 26 ? lit : unlit) += 1;
            }
        }
        if (lit > highlighted || (highlighted == 0 && group == QPalette::Active)) {
            highlighted = lit;
            other = unlit;
        }
    }
    return highlighted + other == 0 ? 0 : static_cast<qreal>(highlighted) / (highlighted + other);
}

/// How a character shows on the picture: highlighted, plain, or partly highlighted, which a page never shows
/// (its highlight covers whole characters).
enum class Shown { Highlighted, Plain, Partly };

/// How the character shows by `highlightedShare`: a letter from 0.6 highlighted and up to 0.3 plain (it
/// measures ink against ink); a picture, measured by its clear parts, from 0.1 and up to 0.02.
inline Shown shownAs(const PageCharacter& character, const QImage& viewport, int scrollTop,
                     const QPalette& palette) {
    const bool picture = character.character == QChar::ObjectReplacementCharacter;
    const qreal share = highlightedShare(character, viewport, scrollTop, palette);
    if (share >= (picture ? 0.1 : 0.6)) {
        return Shown::Highlighted;
    }
    return share <= (picture ? 0.02 : 0.3) ? Shown::Plain : Shown::Partly;
}

}  // namespace quorvalen::pagetest
