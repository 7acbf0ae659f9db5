#include "ui/views/ChatPage.h"

#include "app/MessageHtml.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "ui/views/ChatPageListener.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>

namespace quorvalen {

namespace {

/// The scheme of the links to the held-back rest of a message; the page handles them itself.
const QString kMoreScheme = QStringLiteral("quorvalen-more:");
const QString kMoreText = QStringLiteral("\u2026 more");

}  // namespace

ChatPage::ChatPage(ChatPageListener* listener, QWidget* parent) : HtmlView(parent), listener_(listener) {
    setObjectName(QStringLiteral("ChatPage"));
    writeStartPage();
}

ChatPage::~ChatPage() = default;

String ChatPage::messageToHtml(const String& text) {
    return quorvalen::messageToHtml(text);
}

QVariant ChatPage::loadResource(int type, const QUrl& name) {
    if (type == QTextDocument::ImageResource && name.isLocalFile()) {
        if (const Image* held = SmileyTable::heldImage(fromQString(name.toLocalFile()))) {
            return held->bitmap();
        }
    }
    return HtmlView::loadResource(type, name);
}

void ChatPage::writeStartPage() {
    appendHtml(SkinTemplates::instance().text(SkinSlot::Style), false);
    appendHtml(String(u"<div>&nbsp;</div>"), false);
}

void ChatPage::appendHtml(const String& html, bool keepBottom, TextDirection direction) {
    if (!keepBottom && scrollTop() + clientHeight() >= scrollHeight() - kBottomSlack) {
        keepBottom = true;  // the reader was at the bottom: the new line stays in view
    }
    writeHtml(html, direction == TextDirection::LeftToRight   ? Qt::LeftToRight
                    : direction == TextDirection::RightToLeft ? Qt::RightToLeft
                                                              : layoutDirection());
    fitPage();
    if (keepBottom) {
        readerPlace_.topLine.reset();  // the reader follows the bottom now, whatever line he read before
        const int target = std::max(0, scrollHeight() - clientHeight());
        if (target != scrollTop()) {
            setScrollTop(target);
        }
    }
}

String ChatPage::holdBack(const HeldText& rest, SmileyTable& smileys) {
    const QString href = kMoreScheme + QString::number(++heldBackCount_);
    heldBack_[href] = HeldBack{rest, &smileys};
    return String(u"<a href=\"") + fromQString(href) + String(u"\">") + fromQString(kMoreText) +
           String(u"</a>");
}

void ChatPage::showMore(const QString& href) {
    const auto held = heldBack_.find(href);
    if (held == heldBack_.end()) {
        return;
    }
    // The link is in the last lines written, usually: look from the end.
    int start = -1;
    int end = -1;
    QTextCharFormat linkFormat;
    for (QTextBlock block = document()->lastBlock(); block.isValid() && start < 0; block = block.previous()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().anchorHref() != href) {
                continue;
            }
            if (start < 0) {
                start = fragment.position();
                linkFormat = fragment.charFormat();
            }
            end = fragment.position() + fragment.length();
        }
    }
    if (start < 0) {
        heldBack_.erase(held);
        return;
    }
    const TextPart part = nextPart(held->second.rest, *held->second.smileys);
    const int top = scrollTop();
    const int margin = topMargin();

    QTextCursor cursor(document());
    cursor.setPosition(start);
    // The message's own look, from the text before the link.
    QTextCharFormat textFormat = cursor.charFormat();
    textFormat.setAnchor(false);
    textFormat.setAnchorHref(QString());
    cursor.beginEditBlock();
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    // The part goes into a paragraph of its own that continues the message's, so that no click lays out
    // more than one part again.
    QTextBlockFormat continued = cursor.blockFormat();
    QTextBlockFormat message = continued;
    message.setBottomMargin(0);
    cursor.setBlockFormat(message);
    continued.setTopMargin(0);
    cursor.insertBlock(continued, textFormat);
    // The paragraph break stands for the space or line feed the part before was cut before, or goes on with
    // a word it cut in two.
    insertMessagePart(cursor, part.html, textFormat);
    if (part.rest.has_value()) {
        held->second.rest = *part.rest;
        cursor.insertText(kMoreText, linkFormat);
    } else {
        heldBack_.erase(held);
    }
    cursor.endEditBlock();
    // The positions after the link moved: a line noted there would name other words.
    readerPlace_.topLine.reset();

    // The reader's place stays where it was: the page grows below the link.
    const int content = scrollHeight() - margin;
    const int wanted = clientHeight() > content ? clientHeight() - content : 0;
    if (wanted != margin) {
        setTopMargin(wanted);
    }
    setScrollTop(std::max(0, top - (margin - wanted)));
}

void ChatPage::insertMessagePart(QTextCursor& cursor, const String& html, const QTextCharFormat& look) {
    // Parsed on its own, then written piece by piece: the markup's own formats (a link, a picture, emphasis)
    // over the message's look (its colour, bold), where inserted whole it would take neither the look nor
    // leave the paragraph's format as it is.
    QTextDocument parsed;
    QTextCursor(&parsed).insertHtml(toQString(html));
    for (QTextBlock block = parsed.begin(); block.isValid(); block = block.next()) {
        if (block != parsed.begin()) {
            cursor.insertText(QString(QChar::LineSeparator), look);
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            QTextCharFormat format = look;
            format.merge(it.fragment().charFormat());
            cursor.insertText(it.fragment().text(), format);
        }
    }
}

void ChatPage::setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) {
    last_.sender = sender;
    last_.text = text;
    last_.kind = kind;
    last_.stamp = stamp;
}

void ChatPage::fitPage() {
    const int distance = scrollHeight() - clientHeight() - scrollTop();
    fitTopMargin();
    scrollToDistanceFromBottom(distance);
}

void ChatPage::fitTopMargin() {
    const int margin = topMargin();
    const int content = scrollHeight() - margin;
    const int client = clientHeight();
    const int wanted = client > content ? client - content : 0;
    if (wanted != margin) {
        setTopMargin(wanted);
    }
}

void ChatPage::scrollToDistanceFromBottom(int distance) {
    if (scrollHeight() - clientHeight() - scrollTop() != distance) {
        setScrollTop(scrollHeight() - clientHeight() - distance);
    }
}

void ChatPage::noteReaderPlace(int viewHeight) {
    if (readerPlace_.topLine.has_value() && scrollTop() == placedTop_) {
        return;
    }
    readerPlace_.distanceFromBottom = std::max(0, scrollHeight() - viewHeight - scrollTop());
    // At the bottom the distance is what the reader sees (the newest lines); scrolled up, it is the lines
    // he reads, which a new width moves by the change in height of everything below them.
    readerPlace_.topLine = readerPlace_.distanceFromBottom > kBottomSlack
                               ? LineAnchor::at(*document(), scrollTop())
                               : std::nullopt;
}

void ChatPage::keepReaderPlace() {
    fitTopMargin();
    const std::optional<qreal> top =
        readerPlace_.topLine.has_value() ? readerPlace_.topLine->height(*document()) : std::nullopt;
    if (top.has_value()) {
        const int target = qRound(*top);
        if (target != scrollTop()) {
            setScrollTop(target);
        }
    } else {
        scrollToDistanceFromBottom(readerPlace_.distanceFromBottom);
    }
    placedTop_ = scrollTop();
}

void ChatPage::showNewest() {
    readerPlace_ = ReaderPlace();
    scrollToDistanceFromBottom(0);
}

void ChatPage::clear() {
    heldBack_.clear();
    // The lines are gone: the next one opens a run of its own, with its sender, whoever wrote the last.
    last_ = LastMessageInfo();
    readerPlace_ = ReaderPlace();
    HtmlView::clear();
    writeStartPage();
}

void ChatPage::showContextMenu(const QPoint& globalPos) {
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("ChatPageMenu"));
    QAction* clearAction = menu.addAction(QStringLiteral("Clear"));
    clearAction->setObjectName(QString::number(kClearCommand));
    connect(clearAction, &QAction::triggered, this, [this] { clear(); });
    menu.addSeparator();
    addPageCommands(menu);
    menu.exec(globalPos);
}

void ChatPage::openUrl(const String& url) {
    const QString address = toQString(url);
    if (address.startsWith(kMoreScheme)) {
        showMore(address);
        return;
    }
    if (listener_ != nullptr) {
        listener_->onChatLinkClicked(this, url);
    }
}

bool ChatPage::event(QEvent* event) {
    const bool relayout = event->type() == QEvent::Resize || event->type() == QEvent::FontChange;
    if (relayout) {
        // Read before the page is laid out anew, and for a resize before the scroll area gives the viewport
        // its new size (and clamps the scroll position to it): measured after, a page made lower would keep
        // the difference as a distance from the bottom, and a zoomed one would stay at its old position.
        noteReaderPlace(clientHeight());
        relayoutNoted_ = true;
    }
    const bool handled = HtmlView::event(event);
    if (relayout) {
        if (event->type() == QEvent::FontChange) {
            keepReaderPlace();
        }
        relayoutNoted_ = false;
    }
    return handled;
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    if (!relayoutNoted_) {
        // The viewport's own resize. Resized while the page was hidden, it comes only when the page shows,
        // with the page still laid out and scrolled for the height it had then: the place is read at that
        // height.
        noteReaderPlace(laidOutHeight_ >= 0 ? laidOutHeight_ : clientHeight());
    }
    HtmlView::resizeEvent(event);
    keepReaderPlace();
    laidOutHeight_ = clientHeight();
}

}  // namespace quorvalen
