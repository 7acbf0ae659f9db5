#pragma once

#include "app/ChatPageView.h"
#include "app/MessageHtml.h"
#include "ui/toolkit/HtmlView.h"
#include "ui/views/LineAnchor.h"

#include <QString>
#include <QTextCharFormat>
#include <QTextCursor>

#include <map>
#include <optional>

namespace quorvalen {

class ChatPageListener;

/// The conversation of a chat view: an HTML page that grows by one fragment per chat line and is never
/// re-rendered. A short conversation sits at the bottom of the view (the page's top margin fills the space
/// above it); a reader at the bottom stays there as lines arrive, one scrolled up more than 40 pixels keeps
/// his place. When the page is laid out anew (a new width, a zoom), a reader at the bottom stays at the
/// bottom, and one scrolled up keeps the line at the top of the view, and how far into it the view begins.
/// The page starts with the chat skin's style and one empty line, and `clear` returns to that.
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

    /// Lines of the page read in the direction given, the page's own (its layout direction) with None: never
    /// in one Qt would take from a letter of a sender's name.
    void appendHtml(const String& html, bool keepBottom,
                    TextDirection direction = TextDirection::None) override;
    String holdBack(const HeldText& rest, SmileyTable& smileys) override;
    LastMessageInfo lastMessage() const override { return last_; }
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override;

    /// Fits the page to the view after a write or a change of the view's size: the top margin pushes a short
    /// conversation to the bottom (0 once the page is longer than the view), and the distance from the
    /// bottom is kept.
    void fitPage();

    /// Shows the newest lines, as a page just opened does: the reader's place is forgotten, and the page
    /// follows the bottom again as lines arrive. For a chat closed by the reader, which the next line opens
    /// again.
    void showNewest();

    /// Back to the start page: the style and one empty line. The last line is forgotten with the others.
    void clear() override;
    /// "Clear", a separator, "Copy" (greyed without a selection) and "Select All".
    void showContextMenu(const QPoint& globalPos) override;
    /// Hands a clicked link to the listener; a "more" link shows the next part of its message instead.
    void openUrl(const String& url) override;
    /// A smiley whose cut file this run could not place shows from the picture held in memory
    /// (`SmileyTable::heldImage`), not from a file that is missing or an older set's.
    QVariant loadResource(int type, const QUrl& name) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// Where the reader is: at (or within kBottomSlack of) the bottom, by his distance from it; else by the
    /// line at the top of the view as well.
    struct ReaderPlace {
        int distanceFromBottom = 0;
        std::optional<LineAnchor> topLine;
    };

    void writeStartPage();
    /// The top margin that pushes a short page to the bottom of the view; 0 once the page is longer.
    void fitTopMargin();
    void scrollToDistanceFromBottom(int distance);
    /// Notes the reader's place before the page is laid out anew, unless it is noted already and the reader
    /// has not scrolled since the page last put him there. viewHeight is the height the page is laid out and
    /// scrolled for, which the viewport may have left already.
    void noteReaderPlace(int viewHeight);
    /// Puts the reader back at his noted place once the page is laid out anew.
    void keepReaderPlace();
    /// Replaces the "more" link of a held-back rest by its next part (and a link to what is left), shown as
    /// the message's first part is: its links, pictures and emphasis.
    void showMore(const QString& href);
    /// Writes a part of a message (`isolatedMessageToHtml`) at the cursor, in the message's look.
    static void insertMessagePart(QTextCursor& cursor, const String& html, const QTextCharFormat& look);

    ChatPageListener* listener_;
    LastMessageInfo last_;
    /// The held-back rest of a long message, and the smileys its parts show.
    struct HeldBack {
        HeldText rest;
        SmileyTable* smileys;
    };
    /// The held-back rests of long messages, by the address of their "more" link.
    std::map<QString, HeldBack> heldBack_;
    int heldBackCount_ = 0;
    /// The reader's place as noted before the resize or font change (a zoom) being handled, or before the
    /// first of a series of them he did not scroll between.
    ReaderPlace readerPlace_;
    /// The scroll position keepReaderPlace left the page at, -1 before the first. While the page still
    /// stands there, readerPlace_ holds: noted afresh at each step of a series of changes (a drag of the
    /// corner grip, a maximise and a restore), the line at the top would creep up by the part of a wrapped
    /// line above the noted words, step after step.
    int placedTop_ = -1;
    /// True while a resize or font change of the page itself is being handled (its place noted before the
    /// scroll area resized the viewport); a resize of the viewport alone (its scroll bar shown or hidden)
    /// notes the place where it reaches resizeEvent.
    bool relayoutNoted_ = false;
    /// The viewport height the page was last laid out and placed for (-1 before the first): a viewport
    /// resized while the page was hidden reports its new height before the page is laid out for it.
    int laidOutHeight_ = -1;
};

}  // namespace quorvalen
