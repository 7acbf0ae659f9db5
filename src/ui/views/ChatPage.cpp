#include "ui/views/ChatPage.h"

#include "app/MessageHtml.h"
#include "data/SkinTemplates.h"
#include "ui/views/ChatPageListener.h"

#include <QAction>
#include <QMenu>
#include <QResizeEvent>

#include <algorithm>

namespace quorvalen {

ChatPage::ChatPage(ChatPageListener* listener, QWidget* parent) : HtmlView(parent), listener_(listener) {
    setObjectName(QStringLiteral("ChatPage"));
    writeStartPage();
}

ChatPage::~ChatPage() = default;

String ChatPage::messageToHtml(const String& text) {
    return quorvalen::messageToHtml(text);
}

void ChatPage::writeStartPage() {
    appendHtml(SkinTemplates::instance().text(SkinSlot::Style), false);
    appendHtml(String(u"<div>&nbsp;</div>"), false);
}

void ChatPage::appendHtml(const String& html, bool keepBottom) {
    if (!keepBottom && scrollTop() + clientHeight() >= scrollHeight() - kBottomSlack) {
        keepBottom = true;  // the reader was at the bottom: the new line stays in view
    }
    writeHtml(html);
    fitPage();
    if (keepBottom) {
        const int target = std::max(0, scrollHeight() - clientHeight());
        if (target != scrollTop()) {
            setScrollTop(target);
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
    fitPageKeeping(scrollHeight() - clientHeight() - scrollTop());
}

void ChatPage::fitPageKeeping(int distanceFromBottom) {
    const int margin = topMargin();
    const int content = scrollHeight() - margin;
    const int client = clientHeight();
    const int wanted = client > content ? client - content : 0;
    if (wanted != margin) {
        setTopMargin(wanted);
    }
    if (scrollHeight() - clientHeight() - scrollTop() != distanceFromBottom) {
        setScrollTop(scrollHeight() - clientHeight() - distanceFromBottom);
    }
}

void ChatPage::clear() {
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
    if (listener_ != nullptr) {
        listener_->onChatLinkClicked(this, url);
    }
}

void ChatPage::resizeEvent(QResizeEvent* event) {
    const int distance = scrollHeight() - clientHeight() - scrollTop();
    HtmlView::resizeEvent(event);
    fitPageKeeping(std::max(0, distance));
}

}  // namespace quorvalen
