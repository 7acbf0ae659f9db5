#include "ui/toolkit/NearestTextPosition.h"

#include "ui/toolkit/PageSelection.h"

#include <QAbstractTextDocumentLayout>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace quorvalen {

namespace {

/// A block that shows text, and where the page shows it.
struct TextBlock {
    QTextBlock block;
    QRectF rect;

    /// How far the point is from the block's rectangle along one axis; 0 inside.
    static qreal distance(qreal at, qreal from, qreal to) {
        return at < from ? from - at : (at > to ? at - to : 0);
    }
    qreal verticalDistance(qreal y) const { return distance(y, rect.top(), rect.bottom()); }
    qreal horizontalDistance(qreal x) const { return distance(x, rect.left(), rect.right()); }
};

/// The first block from block on, before block number stop, that shows text.
std::optional<TextBlock> textBlockFrom(const QTextDocument& document, QTextBlock block, int stop) {
    for (; block.isValid() && block.blockNumber() < stop; block = block.next()) {
        if (PageSelection::showsText(document, block)) {
            return TextBlock{block, document.documentLayout()->blockBoundingRect(block)};
        }
    }
    return std::nullopt;
}

std::optional<TextBlock> previousTextBlock(const QTextDocument& document, const TextBlock& of) {
    for (QTextBlock block = of.block.previous(); block.isValid(); block = block.previous()) {
        if (PageSelection::showsText(document, block)) {
            return TextBlock{block, document.documentLayout()->blockBoundingRect(block)};
        }
    }
    return std::nullopt;
}

/// Where the point stands among the blocks of text: the block at its height (of the cells of a table row
/// there, the one nearest its x), or the blocks above and below it.
struct Around {
    std::optional<TextBlock> at;
    std::optional<TextBlock> above;
    std::optional<TextBlock> below;
};

Around textBlocksAround(const QTextDocument& document, QPointF point) {
    // The last block of text whose top is at or above the point, and the first whose top is below it, by
    // halving the range of block numbers; a halving that lands on a block without text looks on to the next.
    Around around;
    int low = 0;
    int high = document.blockCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const std::optional<TextBlock> found =
            textBlockFrom(document, document.findBlockByNumber(middle), high);
        if (!found.has_value()) {
            high = middle;
        } else if (found->rect.top() <= point.y()) {
            low = found->block.blockNumber() + 1;
            around.above = found;
        } else {
            high = middle;
            around.below = found;
        }
    }
    if (!around.above.has_value() || around.above->verticalDistance(point.y()) > 0) {
        return around;  // between two blocks, above the first or below the last
    }
    // At the block's height: cells of a table row beside it (before it in the page's order) may be nearer.
    around.at = around.above;
    for (std::optional<TextBlock> beside = previousTextBlock(document, *around.above);
         beside.has_value() && beside->verticalDistance(point.y()) == 0;
         beside = previousTextBlock(document, *beside)) {
        if (beside->horizontalDistance(point.x()) < around.at->horizontalDistance(point.x())) {
            around.at = beside;
        }
    }
    return around;
}

/// Whether the text up to the row's end holds an override (U+202D, U+202E), which may reverse the row.
bool mayBeOverridden(const QString& text, const QTextLine& row) {
    const int end = row.textStart() + row.textLength();
    return std::any_of(text.cbegin(), text.cbegin() + end,
                       [](QChar c) { return c.unicode() == 0x202D || c.unicode() == 0x202E; });
}

/// Where the layout draws the character of the units [from, from + length): its glyphs' extent across, and
/// whether they run right to left. Empty for a character drawn with no width.
struct Drawn {
    qreal left = 0;
    qreal right = 0;
    bool rightToLeft = false;
    bool isEmpty() const { return right <= left; }
    bool operator==(const Drawn& other) const { return left == other.left && right == other.right; }
};

Drawn drawnAt(const QTextLayout& layout, int from, int length) {
    Drawn drawn{1e12, -1e12, false};
    for (const QGlyphRun& run : layout.glyphRuns(from, length)) {
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
        drawn.rightToLeft = run.isRightToLeft();
        for (qsizetype g = 0; g < positions.size() && g < advances.size(); ++g) {
            drawn.left = std::min(drawn.left, positions[g].x());
            drawn.right = std::max(drawn.right, positions[g].x() + advances[g].x());
        }
    }
    return drawn;
}

/// The units of the character that starts at index of text: two for a surrogate pair.
int unitsAt(const QString& text, int index) {
    return text.at(index).isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate()
               ? 2
               : 1;
}

/// The position (an index of the block's text) a point at x of the row means by the character drawn under it:
/// before the character when the point is on the half it reads from, after it on the other half. The
/// characters of one glyph (a ligature) drawn left to right share it in equal parts in the order they read,
/// as Qt puts the caret and the highlight between them. Looked for from guess (where Qt's hit test puts x)
/// outwards; guess itself when x is on no character of the row.
int drawnPositionInRow(const QTextLayout& layout, const QString& text, const QTextLine& row, qreal x,
                       int guess) {
    const int start = row.textStart();
    const int end = row.textStart() + row.textLength();
    const auto drawnCharacter = [&](int i) -> std::optional<Drawn> {
        if (i < start || i >= end || text.at(i).isLowSurrogate() ||
            text.at(i).category() == QChar::Other_Format || text.at(i) == QChar::LineSeparator) {
            return std::nullopt;
        }
        const Drawn drawn = drawnAt(layout, i, unitsAt(text, i));
        return drawn.isEmpty() ? std::nullopt : std::optional<Drawn>(drawn);
    };
    for (int step = 0; step <= 2 * (end - start); ++step) {
        // guess - 1, guess, guess - 2, guess + 1, ...
        const int i = step % 2 == 0 ? guess - 1 - step / 2 : guess + step / 2;
        const std::optional<Drawn> drawn = drawnCharacter(i);
        if (!drawn.has_value() || x < drawn->left || x >= drawn->right) {
            continue;
        }
        // The characters drawn with the same glyphs: one ligature.
        int first = i;
        while (drawnCharacter(first - 1) == drawn) {
            --first;
        }
        int last = i;
        while (drawnCharacter(last + unitsAt(text, last)) == drawn) {
            last += unitsAt(text, last);
        }
        const int count = last - first + 1;
        if (drawn->rightToLeft && count > 1) {
            // Qt paints the highlight of a selection that ends inside a ligature drawn right to left a glyph
            // away from its characters: such a ligature is taken whole, by the half of it the point is on.
            const bool leftHalf = x < (drawn->left + drawn->right) / 2;
            return leftHalf ? last + unitsAt(text, last) : first;
        }
        const qreal share = (drawn->right - drawn->left) / count;
        const int place = std::clamp(static_cast<int>((x - drawn->left) / share), 0, count - 1);
        const int character = first + (drawn->rightToLeft ? count - 1 - place : place);
        const bool leftHalf = x < drawn->left + share * (place + 0.5);
        const int after = character + unitsAt(text, character);
        return leftHalf != drawn->rightToLeft ? character : after;
    }
    return guess;
}

/// The position in the block's row at the point's height nearest the point's x.
int positionInRow(const TextBlock& text, QPointF point) {
    const QTextLayout* layout = text.block.layout();
    const QPointF inBlock = point - text.rect.topLeft();
    QTextLine row;
    qreal rowDistance = 0;
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        const qreal distance = TextBlock::distance(inBlock.y(), line.y(), line.y() + line.height());
        if (!row.isValid() || distance < rowDistance) {
            row = line;
            rowDistance = distance;
        }
    }
    if (!row.isValid()) {
        return text.block.position();
    }
    const int guess = row.xToCursor(inBlock.x());
    // Qt's hit test takes a point on the first or last character of an overridden run for the run's other
    // end: on such a row the character drawn under the point decides.
    const QString blockText = text.block.text();
    return text.block.position() + (mayBeOverridden(blockText, row)
                                        ? drawnPositionInRow(*layout, blockText, row, inBlock.x(), guess)
                                        : guess);
}

}  // namespace

int nearestTextPosition(const QTextDocument& document, QPointF point) {
    const Around around = textBlocksAround(document, point);
    if (around.at.has_value()) {
        return positionInRow(*around.at, point);
    }
    // Between two blocks of text: where the one above ends, which is where the one below begins for a
    // selection (the line break between them shows nothing). So a drag down to there selects the block above
    // to its end, and one up to there starts with the block below.
    if (around.above.has_value()) {
        return around.above->block.position() + around.above->block.length() - 1;
    }
    return around.below.has_value() ? around.below->block.position() : 0;
}

}  // namespace quorvalen
