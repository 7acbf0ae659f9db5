#include "ui/toolkit/BlankBreak.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <utility>

namespace quorvalen {

namespace {

bool paintsBackground(const QTextFormat& format) {
    return format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush;
}

/// The table's cells, each once (a cell spanning several rows or columns covers them), with each cell's
/// first block.
std::vector<std::pair<QTextTableCell, QTextBlock>> cellsOf(QTextTable& table) {
    std::vector<std::pair<QTextTableCell, QTextBlock>> cells;
    for (int row = 0; row < table.rows(); ++row) {
        for (int column = 0; column < table.columns(); ++column) {
            const QTextTableCell cell = table.cellAt(row, column);
            if (cell.row() == row && cell.column() == column) {
                cells.emplace_back(cell, table.document()->findBlock(cell.firstPosition()));
            }
        }
    }
    return cells;
}

}  // namespace

std::optional<BlankBreak::LeftOut> BlankBreak::leaveOut(QTextTable& table, const QFont& pageFont) {
    if (!drawsNothing(table)) {
        return std::nullopt;
    }
    std::vector<QTextFormat> formats = formatsOf(table);
    const auto known = std::find_if(measured_.begin(), measured_.end(), [&](const Measured& kind) {
        return kind.formats == formats && kind.pageFont == pageFont;
    });
    if (known != measured_.end()) {
        return known->leftOut;
    }
    const LeftOut leftOut{measure(table, pageFont)};
    measured_.push_back({std::move(formats), pageFont, leftOut});
    return leftOut;
}

bool BlankBreak::drawsNothing(QTextTable& table) {
    const QTextTableFormat format = table.format();
    if ((format.border() > 0 && format.borderStyle() != QTextFrameFormat::BorderStyle_None) ||
        paintsBackground(format)) {
        return false;
    }
    for (const auto& [cell, block] : cellsOf(table)) {
        const QTextTableCellFormat cellFormat = cell.format().toTableCellFormat();
        const bool bordered = cellFormat.topBorder() > 0 || cellFormat.bottomBorder() > 0 ||
                              cellFormat.leftBorder() > 0 || cellFormat.rightBorder() > 0;
        // An empty cell is one block, which takes the height of its font: a size of its own keeps it from
        // growing with a zoom of the page.
        const QTextCharFormat font = block.charFormat();
        if (cell.firstPosition() != cell.lastPosition() || bordered || paintsBackground(cellFormat) ||
            paintsBackground(block.blockFormat()) ||
            !(font.hasProperty(QTextFormat::FontPixelSize) || font.hasProperty(QTextFormat::FontPointSize))) {
            return false;
        }
    }
    return true;
}

std::vector<QTextFormat> BlankBreak::formatsOf(QTextTable& table) {
    std::vector<QTextFormat> formats{table.format()};
    for (const auto& [cell, block] : cellsOf(table)) {
        formats.push_back(cell.format());
        formats.push_back(block.blockFormat());
        formats.push_back(block.charFormat());
    }
    return formats;
}

qreal BlankBreak::measure(QTextTable& table, const QFont& pageFont) {
    QTextCursor selection(table.document());
    selection.setPosition(table.firstPosition() - 1);
    selection.setPosition(table.lastPosition() + 1, QTextCursor::KeepAnchor);
    QTextDocument probe;
    probe.setDefaultFont(pageFont);
    probe.setDocumentMargin(0);
    probe.setTextWidth(400);  // any width: an empty cell is as high at every width
    QTextCursor(&probe).insertFragment(QTextDocumentFragment(selection));
    const QList<QTextFrame*> frames = probe.rootFrame()->childFrames();
    if (frames.isEmpty()) {
        return 0;
    }
    // The table's box with its margins: what it adds to the height of the run it opens.
    return probe.documentLayout()->frameBoundingRect(frames.front()).height();
}

}  // namespace quorvalen
