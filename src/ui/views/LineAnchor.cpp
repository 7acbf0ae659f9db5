#include "ui/views/LineAnchor.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace quorvalen {

namespace {

/// A block that takes room in the page: visible and laid out to lines with a height (the hidden blocks
/// between runs and the block holding only a floating avatar take none).
bool takesRoom(const QAbstractTextDocumentLayout& layout, const QTextBlock& block) {
    return block.isVisible() && block.layout() != nullptr && block.layout()->lineCount() > 0 &&
           layout.blockBoundingRect(block).height() > 0;
}

/// The first block from block that takes room, up to the block numbered last; invalid when there is none.
QTextBlock roomyFrom(const QAbstractTextDocumentLayout& layout, QTextBlock block, int last) {
    while (block.isValid() && block.blockNumber() <= last && !takesRoom(layout, block)) {
        block = block.next();
    }
    return block.isValid() && block.blockNumber() <= last ? block : QTextBlock();
}

/// The bottom of the row shown above the line at index of block, in page coordinates; the page's top when
/// there is none.
qreal bottomAbove(const QAbstractTextDocumentLayout& layout, const QTextBlock& block, int index) {
    if (index > 0) {
        const QTextLine above = block.layout()->lineAt(index - 1);
        return layout.blockBoundingRect(block).top() + above.y() + above.height();
    }
    QTextBlock previous = block.previous();
    while (previous.isValid() && !takesRoom(layout, previous)) {
        previous = previous.previous();
    }
    if (!previous.isValid()) {
        return 0;
    }
    const QTextLine last = previous.layout()->lineAt(previous.layout()->lineCount() - 1);
    return layout.blockBoundingRect(previous).top() + last.y() + last.height();
}

}  // namespace

std::optional<LineAnchor> LineAnchor::at(const QTextDocument& document, qreal y) {
    const QAbstractTextDocumentLayout& layout = *document.documentLayout();
    // The blocks that take room stand one below the other in the order of the document, so the last one
    // whose top is not below y is found by halving: a long page costs a few dozen looks, not one per line.
    // (Asking the layout to hit-test the point finds nothing in the gaps between lines, and the avatar
    // beside a run's first lines.)
    QTextBlock found;
    int low = 0;
    int high = document.blockCount() - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        const QTextBlock block = roomyFrom(layout, document.findBlockByNumber(middle), high);
        if (!block.isValid()) {
            high = middle - 1;
        } else if (layout.blockBoundingRect(block).top() <= y) {
            found = block;
            low = block.blockNumber() + 1;
        } else {
            high = middle - 1;
        }
    }
    if (!found.isValid()) {
        // Above the first line: the page's top margin.
        found = roomyFrom(layout, document.firstBlock(), document.blockCount() - 1);
        if (!found.isValid()) {
            return std::nullopt;
        }
    }
    const QTextLayout& lines = *found.layout();
    const qreal blockTop = layout.blockBoundingRect(found).top();
    const auto anchor = [&](const QTextBlock& block, qreal top, const QTextLine& line) {
        return LineAnchor{block.position() + line.textStart(), y - top, line.height(),
                          top - bottomAbove(layout, block, line.lineNumber())};
    };
    for (int i = 0; i < lines.lineCount(); ++i) {
        const QTextLine line = lines.lineAt(i);
        if (blockTop + line.y() + line.height() / 2 > y) {
            return anchor(found, blockTop + line.y(), line);
        }
    }
    // In the gap below the block, or in the lower half of its last line: the next line is the first the
    // reader sees.
    const QTextBlock next = roomyFrom(layout, found.next(), document.blockCount() - 1);
    if (next.isValid()) {
        const QTextLine line = next.layout()->lineAt(0);
        return anchor(next, layout.blockBoundingRect(next).top() + line.y(), line);
    }
    const QTextLine last = lines.lineAt(lines.lineCount() - 1);
    return anchor(found, blockTop + last.y(), last);
}

std::optional<qreal> LineAnchor::height(const QTextDocument& document) const {
    const QAbstractTextDocumentLayout& layout = *document.documentLayout();
    const QTextBlock block = document.findBlock(position);
    if (!block.isValid() || !takesRoom(layout, block)) {
        return std::nullopt;
    }
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    if (!line.isValid()) {
        return std::nullopt;
    }
    const qreal top = layout.blockBoundingRect(block).top() + line.y();
    if (offset < 0) {
        // Above the line the view began in the gap, and in the lower part of the line before it. The gap may
        // have shrunk: below a run's last line it is partly the avatar beside the run, which a zoom or a
        // rewrap makes taller lines take up. What showed of the line before shows again, and no more.
        const qreal inGap = std::min(-offset, gapAbove);
        const qreal gapNow = top - bottomAbove(layout, block, line.lineNumber());
        return top - std::min(inGap, gapNow) - (-offset - inGap);
    }
    if (offset < lineHeight) {
        return top + offset * line.height() / lineHeight;
    }
    return top + line.height();
}

}  // namespace quorvalen
