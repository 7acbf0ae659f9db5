#include "ui/toolkit/SelectionMimeData.h"

#include "ui/toolkit/BlankBreak.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>

#include <algorithm>

namespace quorvalen {

namespace {

const QString kPlainText = QStringLiteral("text/plain");

/// When block is the first of a run whose blank opening break the page keeps as a margin, the empty lines
/// that break gave; 0 otherwise.
int linesOfBreakLeftOut(const QTextBlock& block) {
    const QTextFrame* frame = QTextCursor(block).currentFrame();
    if (frame == nullptr || frame->firstPosition() != block.position()) {
        return 0;
    }
    return frame->frameFormat().intProperty(BlankBreak::kTakenLinesProperty);
}

}  // namespace

SelectionMimeData::SelectionMimeData(QMimeData* formatted, const QTextCursor& selection)
    : formatted_(formatted), text_(shownText(selection)) {}

SelectionMimeData::~SelectionMimeData() = default;

QString SelectionMimeData::shownText(const QTextCursor& selection) {
    const QTextDocument* document = selection.document();
    if (document == nullptr || !selection.hasSelection()) {
        return QString();
    }
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    QStringList lines;
    // A selection that ends where a block starts takes that block's (empty) start as Qt's does, so a
    // shown block there adds an empty last line.
    for (QTextBlock block = document->findBlock(start); block.isValid() && block.position() <= end;
         block = block.next()) {
        if (!block.isVisible()) {
            continue;
        }
        if (block.position() >= start) {
            // The empty lines of the break the page left out before this run.
            for (int i = linesOfBreakLeftOut(block); i > 0; --i) {
                lines.append(QString());
            }
        }
        const int from = std::max(start, block.position()) - block.position();
        const int to = std::min(end, block.position() + block.length() - 1) - block.position();
        lines.append(block.text().mid(from, to - from));
    }
    QString text = lines.join(QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

QStringList SelectionMimeData::formats() const {
    QStringList list = formatted_->formats();
    if (!list.contains(kPlainText)) {
        list.prepend(kPlainText);
    }
    return list;
}

bool SelectionMimeData::hasFormat(const QString& mimeType) const {
    return formats().contains(mimeType);
}

QVariant SelectionMimeData::retrieveData(const QString& mimeType, QMetaType /*type*/) const {
    if (mimeType == kPlainText) {
        return text_;
    }
    // The other formats are Qt's, made from the selection only when a reader asks for one of them: asked
    // for any format, Qt's data makes all of its own (the plain text asks for "text/plain;charset=utf-8"
    // first, which would write the whole selection as HTML and as an OpenDocument to find it missing).
    // QMimeData turns the bytes into the type asked for.
    if (!formatted_->formats().contains(mimeType)) {
        return QVariant();
    }
    return formatted_->data(mimeType);
}

}  // namespace quorvalen
