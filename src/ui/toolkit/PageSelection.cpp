#include "ui/toolkit/PageSelection.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>
#include <tuple>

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
      firstUnitEnd_(&document) {
    keepOutWhatIsWritten(anchor_, position_);
    keepOutWhatIsWritten(firstUnitStart_, firstUnitEnd_);
}

void PageSelection::keepOutWhatIsWritten(QTextCursor& first, QTextCursor& last) {
    // The end keeps its place when text is written right there, and the start moves past it, so that text
    // written next to a selection stays out of it. Where the two meet (a click's place), both keep it: the
    // start moving past new text there and the end keeping its place would select that text unasked.
    first.setKeepPositionOnInsert(first.position() == last.position());
    last.setKeepPositionOnInsert(true);
}

void PageSelection::keepOrder(QTextCursor& first, QTextCursor& last) {
    if (first.position() > last.position()) {
        // The text between them went and text was written where they met, in one edit: the start moved past
        // it while the end kept its place. Nothing of the new text was selected.
        first.setPosition(last.position());
    }
    keepOutWhatIsWritten(first, last);
}

void PageSelection::documentChanged() {
    partsKnown_ = false;
    // Which end is the start is known by how it moves (keepOutWhatIsWritten): it is the one that does not
    // keep its place, unless both do.
    if (anchor_.keepPositionOnInsert()) {
        keepOrder(position_, anchor_);
    } else {
        keepOrder(anchor_, position_);
    }
    keepOrder(firstUnitStart_, firstUnitEnd_);
}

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
    if (from < to) {
        // A word or line of no text (a blank line's) selects nothing.
        std::tie(from, to) = onText(from, to).value_or(std::make_pair(at, at));
    }
    unit_ = unit;
    firstUnitStart_.setPosition(from);
    firstUnitEnd_.setPosition(to);
    keepOutWhatIsWritten(firstUnitStart_, firstUnitEnd_);
    anchor_.setPosition(from);
    position_.setPosition(to);
    settle();
}

void PageSelection::extendTo(int at) {
    at = cursorAt(at).position();
    if (unit_ == Unit::Character) {
        position_.setPosition(at);
        settle();
        return;
    }
    const int firstStart = firstUnitStart_.position();
    const int firstEnd = firstUnitEnd_.position();
    if (at >= firstStart && at <= firstEnd) {
        anchor_.setPosition(firstStart);
        position_.setPosition(firstEnd);
        settle();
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
    settle();
}

void PageSelection::set(int anchor, int position) {
    unit_ = Unit::Character;
    anchor_.setPosition(cursorAt(anchor).position());
    position_.setPosition(cursorAt(position).position());
    settle();
}

std::optional<std::pair<int, int>> PageSelection::onText(int start, int end) const {
    QTextBlock first = document_.findBlock(start);
    if (!showsText(document_, first) || start >= first.position() + first.length() - 1) {
        // Not before a character of text: on to the start of the next block of text.
        do {
            first = first.next();
        } while (first.isValid() && first.position() < end && !showsText(document_, first));
        if (!first.isValid() || first.position() >= end) {
            return std::nullopt;
        }
        start = first.position();
    }
    QTextBlock last = document_.findBlock(end);
    if (!showsText(document_, last) || end <= last.position()) {
        // Not after a character of text: back to the end of the last block of text before.
        do {
            last = last.previous();
        } while (last.isValid() && last.position() > start && !showsText(document_, last));
        if (!last.isValid()) {
            return std::nullopt;
        }
        end = last.position() + last.length() - 1;
    }
    if (start >= end) {
        return std::nullopt;
    }
    return std::make_pair(start, end);
}

void PageSelection::settle() {
    const bool anchorFirst = anchor_.position() <= position_.position();
    QTextCursor& first = anchorFirst ? anchor_ : position_;
    QTextCursor& last = anchorFirst ? position_ : anchor_;
    if (first.position() != last.position()) {
        const auto text = onText(first.position(), last.position());
        // A selection the page shows nothing of (a drag from a line's first letter, just after the mark the
        // line opens with, into the blank beside the line above) is none: it would copy nothing, or a space
        // no reader sees selected.
        if (text.has_value() && shownPart(document_, text->first, text->second).has_value()) {
            first.setPosition(text->first);
            last.setPosition(text->second);
        } else {
            position_.setPosition(anchor_.position());
        }
    }
    keepOutWhatIsWritten(first, last);
}

std::optional<std::pair<int, int>> PageSelection::shown() const {
    return isEmpty() ? std::nullopt : shownPart(document_, start(), end());
}

bool PageSelection::showsCharacter(const QTextDocument& document, const QTextBlock& block, int position) {
    const int index = position - block.position();
    if (index < 0 || index >= block.length() - 1 || !showsText(document, block)) {
        return false;
    }
    const QChar c = document.characterAt(position);
    if (c.category() == QChar::Other_Format || c == QChar::LineSeparator) {
        return false;
    }
    const QTextLayout* layout = block.layout();
    if (!c.isSpace() || layout == nullptr || layout->lineCount() < 2) {
        return true;
    }
    const QTextLine row = layout->lineForTextPosition(index);
    if (!row.isValid() || row.lineNumber() == layout->lineCount() - 1) {
        return true;  // the line's last row: Qt highlights the white space it ends with
    }
    // White space is left unhighlighted where only white space and marks follow it in its row.
    for (int i = position + 1; i < block.position() + row.textStart() + row.textLength(); ++i) {
        const QChar next = document.characterAt(i);
        if (!next.isSpace() && next.category() != QChar::Other_Format) {
            return true;
        }
    }
    return false;
}

std::optional<std::pair<int, int>> PageSelection::shownPart(const QTextDocument& document, int start,
                                                            int end) {
    QTextBlock block = document.findBlock(start);
    while (start < end && block.isValid()) {
        if (!showsText(document, block) || start >= block.position() + block.length() - 1) {
            block = block.next();
            start = block.isValid() ? std::max(start, block.position()) : end;
        } else if (showsCharacter(document, block, start)) {
            break;
        } else {
            ++start;
        }
    }
    block = document.findBlock(std::max(start, end - 1));
    while (end > start && block.isValid()) {
        if (!showsText(document, block) || end <= block.position()) {
            block = block.previous();
            end = block.isValid() ? std::min(end, block.position() + block.length() - 1) : start;
        } else if (showsCharacter(document, block, end - 1)) {
            break;
        } else {
            --end;
        }
    }
    if (start >= end) {
        return std::nullopt;
    }
    return std::make_pair(start, end);
}

void PageSelection::clear() {
    unit_ = Unit::Character;
    anchor_.setPosition(position_.position());
    keepOutWhatIsWritten(anchor_, position_);
}

std::optional<std::pair<int, int>> PageSelection::selectedLineOf(const QTextDocument& document,
                                                                 const QTextBlock& block, int start,
                                                                 int end) {
    const int from = std::max(start, block.position());
    const int to = std::min(end, block.position() + block.length() - 1);
    if (from >= to || !showsText(document, block)) {
        return std::nullopt;
    }
    return std::make_pair(from, to);
}

QList<QTextCursor> PageSelection::lineParts() const {
    const int from = start();
    const int to = end();
    if (partsKnown_ && from == partsStart_ && to == partsEnd_) {
        return parts_;
    }
    // A drag moves one end: the lines both selections take whole are selected as they were, and only the
    // lines about the ends are looked at again, so that a step of a long drag costs what a short one does.
    const int keptFrom = std::max(from, partsStart_);
    const int keptTo = std::min(to, partsEnd_);
    QList<QTextCursor> parts;
    if (!partsKnown_ || keptFrom >= keptTo) {
        appendParts(parts, document_.findBlock(from), QTextBlock(), from, to);
    } else {
        const QTextBlock first = document_.findBlock(keptFrom);
        const QTextBlock last = document_.findBlock(keptTo);
        appendParts(parts, document_.findBlock(from), first.next(), from, to);
        if (last.position() > first.position()) {
            const auto kept = [](const QTextCursor& part, int position) {
                return part.selectionStart() < position;
            };
            const auto begin =
                std::lower_bound(parts_.cbegin(), parts_.cend(), first.next().position(), kept);
            const auto end = std::lower_bound(begin, parts_.cend(), last.position(), kept);
            parts.append(QList<QTextCursor>(begin, end));
        }
        appendParts(parts, last.position() > first.position() ? last : first.next(), QTextBlock(), from, to);
    }
    parts_ = parts;
    partsStart_ = from;
    partsEnd_ = to;
    partsKnown_ = true;
    return parts;
}

void PageSelection::appendParts(QList<QTextCursor>& parts, QTextBlock block, const QTextBlock& stop,
                                int start, int end) const {
    for (; block.isValid() && block != stop && block.position() < end; block = block.next()) {
        const auto line = selectedLineOf(document_, block, start, end);
        if (line.has_value()) {
            QTextCursor part(&document_);
            part.setPosition(line->first);
            part.setPosition(line->second, QTextCursor::KeepAnchor);
            parts.append(part);
        }
    }
}

bool PageSelection::showsText(const QTextDocument& document, const QTextBlock& block) {
    if (!block.isVisible()) {
        return false;
    }
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        // A floating picture is an image whose object is a frame placed beside the lines.
        const auto* frame = qobject_cast<const QTextFrame*>(document.objectForFormat(format));
        if (frame != nullptr && frame->frameFormat().position() != QTextFrameFormat::InFlow) {
            continue;
        }
        if (frame != nullptr || format.isImageFormat()) {
            return true;  // a picture in the line
        }
        const QString text = fragment.text();
        if (std::any_of(text.cbegin(), text.cend(),
                        [](QChar c) { return !c.isSpace() && c.category() != QChar::Other_Format; })) {
            return true;
        }
    }
    return false;
}

QList<QTextCursor> PageSelection::piecesOf(QTextDocument& document, int start, int end) {
    QList<QTextCursor> pieces;
    std::optional<std::pair<int, int>> piece;
    Place pieceIn;
    const auto close = [&] {
        if (piece.has_value()) {
            QTextCursor cursor(&document);
            cursor.setPosition(piece->first);
            cursor.setPosition(piece->second, QTextCursor::KeepAnchor);
            pieces.append(cursor);
        }
        piece.reset();
    };
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        const auto line = selectedLineOf(document, block, start, end);
        if (!line.has_value()) {
            close();
            continue;
        }
        // The next line of the same place takes the piece on over the line break between them; so a piece
        // ends at its frame's last position at the latest.
        const Place in = placeOf(document, block);
        if (piece.has_value() && in == pieceIn) {
            piece->second = line->second;
            continue;
        }
        close();
        piece = line;
        pieceIn = in;
    }
    close();
    return pieces;
}

}  // namespace quorvalen
