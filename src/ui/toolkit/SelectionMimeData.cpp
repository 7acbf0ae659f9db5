#include "ui/toolkit/SelectionMimeData.h"

#include "base/BidiIsolation.h"
#include "base/OpenDirectionMarks.h"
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

/// The pieces of [start, end) of page one after another, each piece's blocks in blocks of their own.
std::unique_ptr<QTextDocument> piecesInADocument(QTextDocument& page, int start, int end) {
    auto copy = std::make_unique<QTextDocument>();
    copy->setDefaultFont(page.defaultFont());
    QTextCursor at(copy.get());
    bool first = true;
    for (const QTextCursor& piece : PageSelection::piecesOf(page, start, end)) {
        // A fragment's first block joins the block it is inserted into and takes its format: that block is
        // given the format of the piece's first block.
        const QTextBlockFormat format = page.findBlock(piece.selectionStart()).blockFormat();
        if (first) {
            at.setBlockFormat(format);
        } else {
            at.insertBlock(format);
        }
        if (piece.hasSelection()) {
            at.insertFragment(QTextDocumentFragment(piece));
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
/// counted from the line's start, wherever the selection starts.
///
/// The page's isolate also ended the embeddings and overrides its piece left open; without it they would
/// reorder the rest of the pasted line (a name ending in a right-to-left override reverses the message after
/// it). So where a piece's isolate is left out, and where the selection ends inside a piece, the copy ends
/// what the piece's copied part left open.
QString textOf(const QTextBlock& block, int from, int to) {
    QString text;
    int level = 0;
    OpenDirectionMarks open;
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
                text += format.stringProperty(QTextFormat::ImageAltText).repeated(end - start);
            }
            continue;
        }
        const QString characters = fragment.text();
        const int end = std::min(to - fragment.position(), static_cast<int>(characters.size()));
        // Taken in stretches between the page's marks, and only from the selection's start on.
        const int first = std::max(0, from - fragment.position());
        int stretch = first;
        for (int i = 0; i < end; ++i) {
            const char16_t c = characters.at(i).unicode();
            bool pageMark = false;
            if (opensIsolate(c)) {
                pageMark = level++ == 0;
            } else if (c == kPopDirectionalIsolate && level > 0) {
                pageMark = --level == 0;
            }
            if (pageMark) {
                if (i > stretch) {
                    text += QStringView(characters).mid(stretch, i - stretch);
                }
                stretch = std::max(stretch, i + 1);
                closeOpen();
            } else if (i >= first) {
                // A line separator is a line feed in the copy, which ends every mark as a paragraph's end.
                open.read(c == QChar::LineSeparator ? u'\n' : c);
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
