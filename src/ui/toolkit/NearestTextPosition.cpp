#include "ui/toolkit/NearestTextPosition.h"

#include "ui/toolkit/PageSelection.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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
    return text.block.position() + (row.isValid() ? row.xToCursor(inBlock.x()) : 0);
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
