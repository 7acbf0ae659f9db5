#include "ui/toolkit/SelectionMimeData.h"

#include "base/BidiIsolation.h"
#include "base/OpenDirectionMarks.h"
#include "platform/TextDirection.h"
#include "ui/toolkit/PageSelection.h"

#include <QBuffer>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextDocumentWriter>

#include <algorithm>

namespace quorvalen {

namespace {

const QString kPlainText = QStringLiteral("text/plain");
const QString kHtml = QStringLiteral("text/html");
const QString kOpenDocument = QStringLiteral("application/vnd.oasis.opendocument.text");

constexpr char16_t kLeftToRightIsolate = 0x2066;
constexpr char16_t kRightToLeftIsolate = 0x2067;

/// The units that open again what is open (`opened`, outermost first) of a block's text: each mark as it
/// was, but a first-strong isolate as the directional isolate it became there. Opened again before only the
/// end of its text, it would take its direction from the first letter of that.
QString reopening(const OpenDirectionMarks& open, const QTextBlock& block) {
    QString units;
    QString blockText;
    for (const OpenDirectionMarks::Opened& mark : open.opened()) {
        char16_t unit = mark.unit;
        if (unit == kFirstStrongIsolate) {
            if (blockText.isEmpty()) {
                blockText = block.text();
            }
            const QStringView after = QStringView(blockText).mid(mark.at + 1);
            unit = firstStrongDirection(std::u16string_view(reinterpret_cast<const char16_t*>(after.utf16()),
                                                            static_cast<std::size_t>(after.size()))) ==
                           TextDirection::RightToLeft
                       ? kRightToLeftIsolate
                       : kLeftToRightIsolate;
        }
        units += QChar(unit);
    }
    return units;
}

/// What the block's text holds open at the document position (every mark, the page's isolates too).
OpenDirectionMarks openAt(const QTextBlock& block, int position) {
    OpenDirectionMarks open;
    const QString text = block.text();
    const int end = std::min(position - block.position(), static_cast<int>(text.size()));
    for (int i = 0; i < end; ++i) {
        open.read(text.at(i).unicode(), i);
    }
    return open;
}

/// The pieces of [start, end) of page one after another, each piece's blocks in blocks of their own. Each
/// piece opens again what is open where it starts and ends what is open where it ends, as a line of the page
/// does at its own start and end: its first line's marks would otherwise end nothing (a name's isolate
/// closed but never opened) and its last line's run on (a name's override over what is pasted after it).
std::unique_ptr<QTextDocument> piecesInADocument(QTextDocument& page, int start, int end) {
    auto copy = std::make_unique<QTextDocument>();
    copy->setDefaultFont(page.defaultFont());
    QTextCursor at(copy.get());
    bool first = true;
    for (const QTextCursor& piece : PageSelection::piecesOf(page, start, end)) {
        // A fragment's first block joins the block it is inserted into and takes its format: that block is
        // given the format of the piece's first block.
        const QTextBlock firstBlock = page.findBlock(piece.selectionStart());
        const QTextBlockFormat format = firstBlock.blockFormat();
        if (first) {
            at.setBlockFormat(format);
        } else {
            at.insertBlock(format);
        }
        const int pieceStart = at.position();
        if (piece.hasSelection()) {
            at.insertFragment(QTextDocumentFragment(piece));
        }
        // A line of the page ends what it opens (each peer's piece is an isolate of its own): only a piece
        // that ends inside a line can leave marks open.
        const QTextBlock lastBlock = page.findBlock(piece.selectionEnd());
        if (piece.selectionEnd() < lastBlock.position() + lastBlock.length() - 1) {
            OpenDirectionMarks openAtEnd = openAt(lastBlock, piece.selectionEnd());
            if (!openAtEnd.isEmpty()) {
                at.insertText(QString::fromStdU16String(openAtEnd.close()));
            }
        }
        // At a line's start nothing is open yet.
        if (piece.selectionStart() > firstBlock.position()) {
            const QString opening = reopening(openAt(firstBlock, piece.selectionStart()), firstBlock);
            if (!opening.isEmpty()) {
                QTextCursor before(copy.get());
                before.setPosition(pieceStart);
                before.insertText(opening);
                at.movePosition(QTextCursor::End);
            }
        }
        first = false;
    }
    return copy;
}

/// The characters of block in the document positions [from, to), a picture given as the text it stands for
/// (its alternative text, a smiley's code) or as nothing, without the isolates the page put around the
/// pieces of its peers' text (a sender's name, a message) to lay each out apart from the rest. Those are the
/// isolates that open at the line's outer level, and the pops that close them: the page's own text holds
/// none, and what a sender typed stands inside its piece, balanced, so every mark of his stays. The level is
/// counted from the line's start, wherever the selection starts. Nor does it hold the embedding the page puts
/// around a link's address: a copied address is the address.
///
/// The page's isolate also ended the embeddings and overrides its piece left open; without it they would
/// reorder the rest of the pasted line (a name ending in a right-to-left override reverses the message after
/// it). So where a piece's isolate is left out, and where the selection ends inside a piece, the copy ends
/// what the piece's copied part left open. Where the selection starts inside a piece, the copy opens again
/// what the piece holds open there: the letters of a reversed word copied without its override would read
/// in the other order.
QString textOf(const QTextBlock& block, int from, int to) {
    QString text;
    const int blockStart = block.position();
    int level = 0;
    // What the piece being read holds open, from its start.
    OpenDirectionMarks open;
    bool started = false;
    const auto begin = [&] {
        if (!started) {
            started = true;
            if (!open.isEmpty()) {
                text += reopening(open, block);
            }
        }
    };
    const auto closeOpen = [&] {
        if (!open.isEmpty()) {
            text += QStringView(open.close());
        }
    };
    for (QTextBlock::iterator it = block.begin(); !it.atEnd() && it.fragment().position() < to; ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start < end) {
                begin();
                text += format.stringProperty(QTextFormat::ImageAltText).repeated(end - start);
            }
            continue;
        }
        const QString characters = fragment.text();
        const int end = std::min(to - fragment.position(), static_cast<int>(characters.size()));
        const int offset = fragment.position() - blockStart;
        // Whether the unit is one of the page's marks, counting the level of isolates from the line's start.
        const auto isPageMark = [&level](char16_t c) {
            if (opensIsolate(c)) {
                return level++ == 0;
            }
            return c == kPopDirectionalIsolate && level > 0 && --level == 0;
        };
        // The embedding the page puts around a link's address, so that it reads as its address among text of
        // either direction, and the isolates of the address's pieces inside it: a copy of the address is the
        // address alone. A link holds no mark of a sender's (one ends it), so every mark in it is the page's.
        const bool isLink = format.isAnchor() && !format.anchorHref().isEmpty();
        const auto isLinkMark = [&](int i) { return isLink && isDirectionMark(characters.at(i).unicode()); };
        // Before the selection's start, what the piece there holds open is noted, to be opened again.
        const int first = std::min(end, std::max(0, from - fragment.position()));
        for (int i = 0; i < first; ++i) {
            const char16_t c = characters.at(i).unicode();
            if (isLinkMark(i)) {
                continue;
            }
            if (isPageMark(c)) {
                open.clear();  // a piece starts or ends
            } else {
                open.read(c == QChar::LineSeparator ? u'\n' : c, offset + i);
            }
        }
        if (first < end) {
            begin();
        }
        // From there on, taken in stretches between the page's marks.
        int stretch = first;
        for (int i = first; i < end; ++i) {
            const char16_t c = characters.at(i).unicode();
            const bool linkMark = isLinkMark(i);
            const bool pageMark = !linkMark && isPageMark(c);
            if (pageMark || linkMark) {
                if (i > stretch) {
                    text += QStringView(characters).mid(stretch, i - stretch);
                }
                stretch = i + 1;
                if (pageMark) {
                    closeOpen();
                }
            } else {
                // A line separator is a line feed in the copy, which ends every mark as a paragraph's end.
                open.read(c == QChar::LineSeparator ? u'\n' : c, offset + i);
            }
        }
        if (end > stretch) {
            text += QStringView(characters).mid(stretch, end - stretch);
        }
    }
    closeOpen();
    return text.remove(QChar::ObjectReplacementCharacter);
}

}  // namespace

SelectionMimeData::SelectionMimeData(QTextDocument& page, int start, int end)
    : text_(shownText(page, start, end)), formatted_(piecesInADocument(page, start, end)) {}

SelectionMimeData::~SelectionMimeData() = default;

QString SelectionMimeData::shownText(const QTextDocument& page, int start, int end) {
    if (start >= end) {
        return QString();
    }
    QStringList lines;
    for (QTextBlock block = page.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        if (const auto line = PageSelection::selectedLineOf(page, block, start, end)) {
            lines.append(textOf(block, line->first, line->second));
        }
    }
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

QStringList SelectionMimeData::formats() const {
    return {kPlainText, kHtml, kOpenDocument};
}

bool SelectionMimeData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant SelectionMimeData::retrieveData(const QString& mimeType, QMetaType /*type*/) const {
    // QMimeData turns what is given here into the type asked for.
    if (mimeType == kPlainText) {
        return text_;
    }
    // Made only when a reader asks for them: the plain text is asked for first, and most readers stop there.
    if (mimeType == kHtml) {
        if (html_.isEmpty()) {
            html_ = QTextDocumentFragment(formatted_.get()).toHtml().toUtf8();
        }
        return html_;
    }
    if (mimeType == kOpenDocument) {
        if (openDocument_.isEmpty()) {
            QBuffer buffer(&openDocument_);
            buffer.open(QIODevice::WriteOnly);
            QTextDocumentWriter writer(&buffer, "ODF");
            writer.write(formatted_.get());
        }
        return openDocument_;
    }
    return QVariant();
}

}  // namespace quorvalen
