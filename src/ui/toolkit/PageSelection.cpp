#include "ui/toolkit/PageSelection.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

namespace quorvalen {

namespace {

/// Where a block's positions lie as a QTextCursor sees its two ends: the frame and, in a table, the cell.
/// A cursor whose ends lie in one such place is taken as it is.
struct Place {
    QTextFrame* frame = nullptr;
    int row = -1;
    int column = -1;
    bool operator==(const Place&) const = default;
};

Place placeOf(const QTextDocument& document, const QTextBlock& block) {
    Place place{document.frameAt(block.position())};
    if (auto* table = qobject_cast<QTextTable*>(place.frame)) {
        const QTextTableCell cell = table->cellAt(block.position());
        place.row = cell.row();
        place.column = cell.column();
    }
    return place;
}

/// The end of a block with its line break: where the next block starts (or the document's last position).
int pastBlock(const QTextDocument& document, const QTextBlock& block) {
    return std::min(block.position() + block.length(), document.characterCount() - 1);
}

}  // namespace

PageSelection::PageSelection(QTextDocument& document)
    : document_(document),
      anchor_(&document),
      position_(&document),
      firstUnitStart_(&document),
      firstUnitEnd_(&document) {}

QTextCursor PageSelection::cursorAt(int at) const {
    QTextCursor cursor(&document_);
    cursor.setPosition(std::clamp(at, 0, std::max(0, document_.characterCount() - 1)));
    return cursor;
}

void PageSelection::begin(int at, Unit unit) {
    const QTextCursor place = cursorAt(at);
    at = place.position();
    int from = at;
    int to = at;
    const QTextBlock block = place.block();
    if (unit == Unit::Word && block.layout() != nullptr) {
        // As a double click: the word there, when its row of the line holds text.
        const QTextLine row = block.layout()->lineForTextPosition(at - block.position());
        if (row.isValid() && row.textLength() > 0) {
            QTextCursor word = place;
            word.select(QTextCursor::WordUnderCursor);
            from = word.selectionStart();
            to = word.selectionEnd();
        }
    } else if (unit == Unit::Line) {
        from = block.position();
        to = pastBlock(document_, block);
    }
    unit_ = unit;
    firstUnitStart_.setPosition(from);
    firstUnitEnd_.setPosition(to);
    anchor_.setPosition(from);
    position_.setPosition(to);
}

void PageSelection::extendTo(int at) {
    at = cursorAt(at).position();
    if (unit_ == Unit::Character) {
        position_.setPosition(at);
        return;
    }
    const int firstStart = firstUnitStart_.position();
    const int firstEnd = firstUnitEnd_.position();
    if (at >= firstStart && at <= firstEnd) {
        anchor_.setPosition(firstStart);
        position_.setPosition(firstEnd);
        return;
    }
    const bool before = at < firstStart;
    QTextCursor unit = cursorAt(at);
    if (unit_ == Unit::Word) {
        unit.movePosition(before ? QTextCursor::StartOfWord : QTextCursor::EndOfWord);
    } else {
        unit.setPosition(before ? unit.block().position() : pastBlock(document_, unit.block()));
    }
    // The first unit stays selected: the anchor is its far side.
    anchor_.setPosition(before ? firstEnd : firstStart);
    position_.setPosition(unit.position());
}

void PageSelection::set(int anchor, int position) {
    unit_ = Unit::Character;
    anchor_.setPosition(cursorAt(anchor).position());
    position_.setPosition(cursorAt(position).position());
}

void PageSelection::clear() {
    unit_ = Unit::Character;
    anchor_.setPosition(position_.position());
}

QList<QTextCursor> PageSelection::lineParts() const {
    QList<QTextCursor> parts;
    const int from = start();
    const int to = end();
    for (QTextBlock block = document_.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int partStart = std::max(from, block.position());
        const int partEnd = std::min(to, block.position() + block.length() - 1);
        if (partStart < partEnd && block.isVisible() && !holdsOnlyFloats(document_, block)) {
            QTextCursor part(&document_);
            part.setPosition(partStart);
            part.setPosition(partEnd, QTextCursor::KeepAnchor);
            parts.append(part);
        }
    }
    return parts;
}

bool PageSelection::holdsOnlyFloats(const QTextDocument& document, const QTextBlock& block) {
    if (block.length() <= 1) {
        return false;
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const auto* frame =
            qobject_cast<const QTextFrame*>(document.objectForFormat(it.fragment().charFormat()));
        if (frame == nullptr || frame->frameFormat().position() == QTextFrameFormat::InFlow) {
            return false;
        }
    }
    return true;
}

QList<QTextCursor> PageSelection::piecesOf(QTextDocument& document, int start, int end) {
    QList<QTextCursor> pieces;
    int pieceStart = -1;
    int pieceEnd = -1;
    Place pieceIn;
    const auto close = [&] {
        if (pieceStart >= 0 && pieceEnd > pieceStart) {
            QTextCursor piece(&document);
            piece.setPosition(pieceStart);
            piece.setPosition(pieceEnd, QTextCursor::KeepAnchor);
            pieces.append(piece);
        }
        pieceStart = -1;
    };
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        if (!block.isVisible()) {
            close();
            continue;
        }
        const Place in = placeOf(document, block);
        // To the end of the block's text; the next block of the same place takes the piece on over the line
        // break between them. So a piece ends at its frame's last position at the latest.
        const int to = std::min(end, block.position() + block.length() - 1);
        if (pieceStart >= 0 && in == pieceIn) {
            pieceEnd = to;
            continue;
        }
        close();
        pieceStart = std::max(start, block.position());
        pieceEnd = to;
        pieceIn = in;
    }
    close();
    return pieces;
}

}  // namespace quorvalen
