#pragma once

#include "app/ChatPageView.h"
#include "ui/toolkit/HtmlView.h"

#include <QString>

#include <map>

namespace quorvalen {

class ChatPageListener;

/// The conversation of a chat view: an HTML page that grows by one fragment per chat line and is never
/// re-rendered. A short conversation sits at the bottom of the view (the page's top margin fills the space
/// above it); a reader at the bottom stays there as lines arrive, one scrolled up more than 40 pixels keeps
/// his place. The page starts with the chat skin's style and one empty line, and `clear` returns to that.
///
/// The rest of a long message waits behind a "more" link (`holdBack`); each click shows the next part, at
/// most kShownMessageLength units in a paragraph of its own, so that no click lays out more than that.
///
/// Thread: UI thread only. Ownership: the listener is borrowed and may be null (clicks then go nowhere).
class ChatPage : public HtmlView, public ChatPageView {
public:
    /// Context-menu command; also the `objectName` of its action.
    static constexpr int kClearCommand = 55403;
    /// How close to the bottom, in pixels, a reader still counts as being at the bottom.
    static constexpr int kBottomSlack = 40;

    explicit ChatPage(ChatPageListener* listener = nullptr, QWidget* parent = nullptr);
    ~ChatPage() override;

    void setListener(ChatPageListener* listener) { listener_ = listener; }

    /// The chat page's conversion of message and status text to HTML (see `MessageHtml.h`).
    static String messageToHtml(const String& text);

    void appendHtml(const String& html, bool keepBottom) override;
    String holdBack(const String& rest) override;
    LastMessageInfo lastMessage() const override { return last_; }
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override;

    /// Fits the page to the view after a write, a resize or a zoom: the top margin pushes a short
    /// conversation to the bottom (0 once the page is longer than the view), and the distance from the
    /// bottom is kept.
    void fitPage();

    /// Back to the start page: the style and one empty line.
    void clear() override;
    /// "Clear", a separator, "Copy" (greyed without a selection) and "Select All".
    void showContextMenu(const QPoint& globalPos) override;
    /// Hands a clicked link to the listener; a "more" link shows the next part of its message instead.
    void openUrl(const String& url) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void writeStartPage();
    void fitPageKeeping(int distanceFromBottom);
    /// Replaces the "more" link of a held-back rest by its next part (and a link to what is left).
    void showMore(const QString& href);

    ChatPageListener* listener_;
    LastMessageInfo last_;
    /// The held-back rests of long messages, by the address of their "more" link.
    std::map<QString, String> heldBack_;
    int heldBackCount_ = 0;
    /// How far the page was scrolled up from its bottom when the resize or font change (a zoom) being
    /// handled began; the page keeps it once laid out anew.
    int distanceBeforeRelayout_ = 0;
};

}  // namespace quorvalen
