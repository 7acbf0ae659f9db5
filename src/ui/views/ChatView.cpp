#include "ui/views/ChatView.h"

#include "app/ContactListView.h"
#include "app/JoinedRooms.h"
#include "app/MainWindowGeometry.h"
#include "app/MucInfo.h"
#include "app/PresenceShow.h"
#include "base/BidiIsolation.h"
#include "base/TextUtils.h"
#include "data/ImageTable.h"
#include "data/Settings.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/SystemColors.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/Caption.h"
#include "ui/toolkit/NineSlice.h"
#include "ui/toolkit/ResizeByHand.h"
#include "ui/toolkit/ScreenGeometry.h"
#include "ui/toolkit/StackMember.h"
#include "ui/toolkit/StackPlan.h"
#include "ui/toolkit/WindowStack.h"
#include "ui/views/ChatPage.h"
#include "ui/views/KeyboardIcon.h"
#include "ui/views/SmilesView.h"
#include "ui/views/StackDrag.h"
#include "ui/views/VideoPanes.h"
#include "ui/views/WindowHitEdges.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolTip>
#include <QWindow>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kSmileyIcon = 5157;
constexpr unsigned kSmileyHoverIcon = 5158;
constexpr unsigned kSmileyPressedIcon = 5159;
constexpr unsigned kInputBoxImage = 5133;
constexpr unsigned kGripImage = 5037;
/// The caption's icon in the "off" phase of blinking.
constexpr unsigned kBlinkOffIcon = 5057;
/// The caption's icon while the contact has a call: the handset, or the camera for a video call.
constexpr unsigned kVoiceCallIcon = 5015;
constexpr unsigned kVideoCallIcon = 5090;
constexpr QRgb kEdgeColour = 0x969696;
constexpr int kFinderWidth = 100;
constexpr int kFinderHeight = 82;

Rect stackRect(const WindowStack* stack) {
    return {stack->left(), stack->top(), stack->right(), stack->bottom()};
}

/// Set while a chat window has its stack follow it or changes its stack itself: the stack moves and
/// resizes the other members meanwhile, and those do not follow again nor restart their timers. One flag
/// for all chat windows; UI thread only.
bool stackStepRunning = false;

/// Holds the flag for a scope, restoring what it was.
class StackStep {
public:
    StackStep() : was_(stackStepRunning) { stackStepRunning = true; }
    ~StackStep() { stackStepRunning = was_; }
    StackStep(const StackStep&) = delete;
    StackStep& operator=(const StackStep&) = delete;

private:
    bool was_;
};

}  // namespace

ChatView::ChatView(RosterElementContainer contact, ChatViewListener* listener, ChatViewServices services)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      contact_(std::move(contact)),
      listener_(listener),
      services_(std::move(services)),
      callStatsTimer_(*services_.timers),
      smileyButton_(kSmileyCommand, String(), getImage(kSmileyIcon), getImage(kSmileyHoverIcon)),
      typingTimer_(*services_.timers),
      saveRectTimer_(*services_.timers),
      inputFont_(FontRef::get(9)) {
    setObjectName(QStringLiteral("ChatView"));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);

    page_ = new ChatPage(this, this);
    page_->show();

    if (isRoom()) {
        occupantListWidth_ = kRoomListWidth;
        occupantList_ = services_.makeOccupantList ? services_.makeOccupantList(this) : nullptr;
        occupantListView_ = dynamic_cast<ContactListView*>(occupantList_);
        if (occupantListView_ != nullptr) {
            occupantListView_->setListener(this);
        }
        if (occupantList_ == nullptr) {
            occupantList_ = new QWidget(this);
            occupantList_->setAutoFillBackground(true);
            QPalette palette = occupantList_->palette();
            palette.setColor(QPalette::Window, QColor(sysColorRgb(SystemColor::Window)));
            occupantList_->setPalette(palette);
        }
        occupantList_->setObjectName(QStringLiteral("OccupantList"));
        occupantList_->show();
    }

    caption_ = new Caption(this, this);
    caption_->setObjectName(QStringLiteral("caption"));
    caption_->setActive(false);          // drawn active only once the window is
    caption_->installEventFilter(this);  // a press on it activates the window
    caption_->show();
    buttonRow_ = new ButtonsPanel(this, this);
    buttonRow_->setObjectName(QStringLiteral("buttonRow"));
    buttonRow_->setBackgroundColor(kInactiveFrame);
    buttonRow_->installEventFilter(this);  // the room's topic as a tooltip
    buttonRow_->show();
    callRow_ = new ButtonsPanel(this, this);
    callRow_->setObjectName(QStringLiteral("callRow"));
    callRow_->setBackgroundColor(kInactiveFrame);
    callRow_->margins.bottom = 5;

    input_ = new QPlainTextEdit(this);
    input_->setObjectName(QStringLiteral("ChatEdit"));
    input_->setFont(inputFont_.font());
    input_->setFrameShape(QFrame::NoFrame);
    input_->document()->setDocumentMargin(0);
    input_->setContentsMargins(0, 0, 0, 0);
    input_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    input_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    input_->setTabChangesFocus(false);
    input_->installEventFilter(this);
    connect(input_, &QPlainTextEdit::textChanged, this, [this] { onInputChanged(); });
    input_->show();
    inputLineCount_ = inputLineCount();

    videoOutput_ = new VideoOutput(this);
    videoFinder_ = new VideoFinder(this);
    videoFinder_->resize(kFinderWidth, kFinderHeight);
    videoOutput_->setFinder(videoFinder_);
    keyboardIcon_ = new KeyboardIcon(this);
    keyboardIcon_->resize(keyboardIcon_->imageSize());

    smilesView_ = new SmilesView(this, this, *services_.timers);
    smilesView_->resize(smilesView_->measure());

    smileyButton_.noBackground = true;
    smileyButton_.pressedIcon = getImage(kSmileyPressedIcon);
    smileyButton_.padding = {0, 0, 0, 0};

    // Activation of a docked member follows the focus moving between the members of its stack.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && isAncestorOf(now)) {
            if (WindowStack* stack = WindowStack::find(this)) {
                if (stack->activeWindow() != this) {
                    stack->setActiveWindow(this);
                }
            }
        }
        updateActive();
    });

    typingTimer_.start(this, kTypingTimer, kTypingTick, kTypingTick);
    resize(kMinWidth, kMinHeight);
    updateMinimumSize();
    updateCaption();
    relayout();
}

ChatView::~ChatView() {
    // Leaving quietly: the window goes from its stack and hides, and nobody is told.
    disconnect(qApp, nullptr, this, nullptr);
    listener_ = nullptr;
    // The list is a child and goes after this object: it must not report to it meanwhile.
    if (occupantListView_ != nullptr) {
        occupantListView_->setListener(nullptr);
    }
    // The part that had the focus last gives it up first, so that the stack's window (which goes only at
    // the next return to the event loop) keeps no pointer to it.
    if (QWidget* last = focusWidget()) {
        last->clearFocus();
    }
    closeWindow();
}

QWidget* ChatView::inputAfterClickIn(QWidget* widget) {
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* chat = dynamic_cast<ChatView*>(w)) {
            // A click that minimizes the chat's window (its minimize button: the window manager minimizes it
            // a moment later) or closes the chat (its close button) leaves the keys where they were: the chat
            // it was on did not become the one the user types in.
            return chat->isVisible() && !chat->window()->isMinimized() &&
                           !chat->caption_->minimizePending() && !chat->caption_->closePending()
                       ? chat->input_
                       : nullptr;
        }
    }
    return nullptr;
}

bool ChatView::holds(const QWidget* widget) const {
    return widget != nullptr && (widget == this || isAncestorOf(widget));
}

bool ChatView::isRoom() const {
    return contact_ && contact_->network == 1;
}

std::chrono::steady_clock::time_point ChatView::now() const {
    return services_.clock ? services_.clock() : std::chrono::steady_clock::now();
}

// The page.

void ChatView::appendHtml(const String& html, bool keepBottom, TextDirection direction) {
    page_->appendHtml(html, keepBottom, direction);
}
String ChatView::holdBack(const HeldText& rest, SmileyTable& smileys) {
    return page_->holdBack(rest, smileys);
}
LastMessageInfo ChatView::lastMessage() const { return page_->lastMessage(); }
void ChatView::setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) {
    page_->setLastMessage(sender, text, kind, stamp);
}
void ChatView::clearPage() { page_->clear(); }

void ChatView::onChatLinkClicked(ChatPage*, const String& url) {
    if (listener_ != nullptr) {
        listener_->onChatLinkClicked(this, url);
    }
}

// The input.

void ChatView::setInputText(const String& text) {
    settingText_ = true;
    input_->setPlainText(toQString(text));
    input_->moveCursor(QTextCursor::End);
    settingText_ = false;
    relayoutOnLineChange();
}

String ChatView::inputText() const { return fromQString(input_->toPlainText()); }

int ChatView::inputLineCount() const {
    int lines = 0;
    for (QTextBlock block = input_->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        lines += layout != nullptr && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return std::max(1, lines);
}

void ChatView::relayoutOnLineChange() {
    if (inputLineCount() != inputLineCount_) {
        relayout();
    }
}

void ChatView::onInputChanged() {
    relayoutOnLineChange();
    if (peerTyping_) {
        placeKeyboardIcon();  // the last line may have grown into the icon, or left it
    }
    if (settingText_) {
        return;
    }
    if (!typingSince_ && listener_ != nullptr) {
        listener_->onChatTypingStart(this);
    }
    typingSince_ = now();
}

void ChatView::onTimer(int number) {
    if (number == kCallStatsTimer) {
        stepMeters();
        return;
    }
    if (number == kSaveRectTimer) {
        saveStackPlace();
        return;
    }
    if (number != kTypingTimer || !typingSince_) {
        return;
    }
    if (now() - *typingSince_ > std::chrono::milliseconds(kTypingPause)) {
        typingSince_.reset();
        if (listener_ != nullptr) {
            listener_->onChatTypingStop(this);
        }
    }
}

bool ChatView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        return handleInputKey(static_cast<QKeyEvent*>(event));
    }
    if (watched == caption_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // A drag belongs to its press: one whose release never came (Escape closed the chat it tore off)
        // leaves nothing for this one.
        captionDragged_ = false;
        const QPoint point = static_cast<QMouseEvent*>(event)->position().toPoint();
        // The buttons only minimize or close; the rest of the caption: a press on the caption of an inactive
        // window activates it, and the click it starts does no more. That is also the press the window
        // manager activated the window for, which came just before it.
        if (!caption_->isOnButton(point.x(), point.y())) {
            const WindowStack* stack = WindowStack::find(this);
            activeBeforePress_ = stack != nullptr ? stack->activeWindow() : nullptr;
            justActivated_ = !active_ || (stack != nullptr && stack->pressActivatedWindow());
            // A collapsed chat becomes the active one as its click opens it (onCaptionClick); a press that
            // only drags its stack leaves the role with the open chat that has it.
            if (!active_ && !collapsed_) {
                activate();
            }
        }
    }
    if (watched == buttonRow_ && event->type() == QEvent::ToolTip) {
        showTopicTip(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::showTopicTip(QHelpEvent* event) {
    const MucInfo* room = joinedRoom();
    if (room != nullptr && !room->topic.isEmpty()) {
        for (const Button* button : buttonRow_->getButtons()) {
            if (button->kind == Button::Spring && button->rect.contains(event->pos().x(), event->pos().y())) {
                const QString topic = toQString(replaceAll(room->topic, String(u"\r\n"), String(u"\n")));
                // As rich text, which the tooltip wraps, with the topic's own line breaks kept.
                QToolTip::showText(event->globalPos(), Qt::convertFromPlainText(topic, Qt::WhiteSpaceNormal),
                                   buttonRow_);
                return;
            }
        }
    }
    QToolTip::hideText();
    event->ignore();
}

bool ChatView::handleInputKey(QKeyEvent* event) {
    const int key = event->key();
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    if (!tab) {
        completion_.reset();
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = (mods & Qt::ControlModifier) != 0;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        if (ctrl || (mods & Qt::ShiftModifier) != 0) {
            input_->insertPlainText(QStringLiteral("\n"));
            return true;
        }
        const String text = inputText();
        if (listener_ != nullptr && !text.isEmpty()) {
            listener_->onChatSend(this, text);
            typingSince_.reset();
        }
        return true;
    }
    case Qt::Key_Escape:
        if (isRoom()) {
            QWidget* card = occupantList_->findChild<QWidget*>(QStringLiteral("HoverCard"));
            if (card != nullptr && card->isVisible()) {
                card->hide();
            }
        } else {
            setInputText(String());
            closeWindow();
        }
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (isRoom()) {
            completeNick();
        }
        return true;
    case Qt::Key_A:
        if (!ctrl) {
            return false;
        }
        if (input_->document()->isEmpty()) {
            page_->selectPage();
        } else {
            input_->selectAll();
        }
        return true;
    case Qt::Key_C:
        if (ctrl && !input_->textCursor().hasSelection()) {
            page_->copySelection();
            return true;
        }
        return false;
    default: return false;
    }
}

void ChatView::completeNick() {
    const MucInfo* room = services_.joinedRooms != nullptr ? services_.joinedRooms->findRoom(contact_->jid) : nullptr;
    if (room == nullptr) {
        return;
    }
    const QTextCursor cursor = input_->textCursor();
    const std::optional<NickCompletion::Step> step = completion_.next(inputText(), cursor.selectionStart(), *room);
    if (!step) {
        return;
    }
    input_->setPlainText(toQString(step->text));
    QTextCursor caret = input_->textCursor();
    caret.setPosition(step->caret);
    input_->setTextCursor(caret);
}

void ChatView::onSmileSelected(SmilesView*, int, const String& code) {
    const String text = inputText();
    const int at = input_->textCursor().selectionStart();
    String insertion;
    if (at > 0 && text.charAt(at - 1) != u' ') {
        insertion += u' ';
    }
    insertion += code;
    if (at >= text.length() || text.charAt(at) != u' ') {
        insertion += u' ';
    }
    QTextCursor cursor = input_->textCursor();
    cursor.setPosition(at);  // a selection stays in the text: the smiley goes before it
    cursor.insertText(toQString(insertion));
    input_->setTextCursor(cursor);
    activate();
}

// The peer.

String ChatView::targetJid() const {
    if (!contact_) {
        return String();
    }
    if (!peerJid_.isEmpty() && contact_->resources && contact_->resources->count(peerJid_) != 0) {
        return peerJid_;
    }
    return contact_->jid;
}

void ChatView::setPeerTyping(bool typing) {
    if (typing == peerTyping_) {
        return;
    }
    peerTyping_ = typing;
    updateCaption();
    relayout();
}

// The caption and the window.

const Image* ChatView::captionIcon() const {
    if (!contact_) {
        return nullptr;
    }
    // A call in progress shows in place of the presence, so a window in a stack tells which one talks.
    if (const std::optional<CallState> call = currentCall(); call && call->state != 0) {
        return getImage(call->video ? kVideoCallIcon : kVoiceCallIcon);
    }
    if (contact_->show < 0 || contact_->show > 6) {
        return nullptr;
    }
    return getImage(static_cast<unsigned>(presenceShowIcon(contact_->show)));
}

void ChatView::updateCaption() {
    if (!contact_) {
        return;
    }
    const String& name = contact_->name;
    setWindowTitle(toQString(name));
    if (peerTyping_) {
        // The name is a peer's: one line, an isolate of its own, so it cannot reorder the words after it.
        caption_->setTitle(fromQString(QStringLiteral("%1 is typing").arg(toQString(isolatedName(name)))));
    } else {
        caption_->setTitle(name);
    }
    caption_->setSubtitle(contact_->statusText);
    const Image* icon = captionIcon();
    if (icon != caption_->icon) {
        caption_->icon = icon;
        caption_->layout();
    }
    updateButtons();
    updateVideo();
}

void ChatView::setFlashing(bool on) {
    if (on == flashing_) {
        return;
    }
    flashing_ = on;
    WindowStack* stack = WindowStack::find(this);
    if (stack == nullptr) {
        return;
    }
    if (on) {
        QApplication::alert(stack->window());
    } else {
        // The window system ends the request itself once the window is activated.
        caption_->icon = captionIcon();
        caption_->update();
    }
}

void ChatView::showBlinkPhase(bool on) {
    const Image* icon = on ? captionIcon() : getImage(kBlinkOffIcon);
    if (icon != caption_->icon) {
        caption_->icon = icon;
        caption_->layout();
    }
}

Rect ChatView::windowRect() const {
    return Rect::fromQRect(screenGeometry(*this));
}

void ChatView::setWindowRect(const Rect& rect) {
    const bool wasCollapsed = collapsed_;
    if (collapsed_) {
        // Expanded in place, at the size it is given (its stack follows it).
        collapsed_ = false;
        showExpandedParts();
    }
    const QSize before = size();
    // A docked window moves on the screen like any other, and its stack follows it.
    setScreenGeometry(*this, rect.toQRect());
    if (wasCollapsed && size() == before) {
        relayout();
    }
}

void ChatView::showNoActivate() {
    QWidget* top = window();
    if (top != this && top->isMinimized()) {
        // Shown in its place in the minimized stack, which stays minimized until the user restores it.
        show();
        return;
    }
    top->setAttribute(Qt::WA_ShowWithoutActivating);
    top->show();
    show();
}

void ChatView::activate() {
    QWidget* top = window();
    WindowStack* stack = WindowStack::find(this);
    if (stack != nullptr) {
        stack->setActiveWindow(this);
    }
    top->raise();
    if (stack != nullptr) {
        stack->activateWindow();
    } else {
        top->activateWindow();
    }
    focusTarget()->setFocus(Qt::ActiveWindowFocusReason);
    updateActive();
}

QWidget* ChatView::focusTarget() {
    // A collapsed window keeps the focus itself: its input is hidden.
    return input_->isHidden() ? static_cast<QWidget*>(this) : input_;
}

bool ChatView::isUnobscured() const { return isWidgetAreaUnobscured(const_cast<ChatView*>(this)); }

void ChatView::closeWindow() {
    if (WindowStack* stack = WindowStack::find(this)) {
        const StackStep step;  // the stack lays the others out itself
        const bool wasFirst = stack->isFirst(this);
        // The stack takes the keys from it and hands the active role on by its own rule.
        stack->removeWindow(this, true);
        const Vector<QWidget*>& members = stack->members();
        if (members.empty()) {
            WindowStack::destroy(stack);
        } else if (wasFirst) {
            if (auto* first = dynamic_cast<StackMember*>(members.front())) {
                first->stackChanged();
            }
        }
    }
    typingSince_.reset();
    hide();
    updateActive();
    // The next line opens the chat again at its newest lines, wherever the reader left the page.
    page_->showNewest();
    closedAt_ = currentLocalTime();
    if (listener_ != nullptr) {
        listener_->onChatClose(this);
    }
}

// Window stacks.

bool ChatView::isInStack() const { return WindowStack::find(this) != nullptr; }

std::optional<Rect> ChatView::currentStackRect() const {
    const WindowStack* stack = WindowStack::current();
    return stack != nullptr ? std::optional<Rect>(stackRect(stack)) : std::nullopt;
}

bool ChatView::currentStackFits(const Rect& rect, bool collapsed) const {
    const WindowStack* stack = WindowStack::current();
    return stack != nullptr && stack->fitsWorkArea(rect.toQRect(), collapsed);
}

Vector<Rect> ChatView::stackRects() const {
    Vector<Rect> rects;
    for (const WindowStack* stack : WindowStack::all()) {
        rects.push_back(stackRect(stack));
    }
    return rects;
}

void ChatView::widenCurrentStack(int left, int right) {
    if (WindowStack* stack = WindowStack::current()) {
        stack->setBounds(left, stack->top(), right);
    }
}

void ChatView::joinCurrentStack() {
    if (WindowStack* stack = WindowStack::current()) {
        // The fit that follows a join lays the stack out (fitStack); a join alone is laid out a moment later.
        stack->addWindow(this, false);
        stack->layoutSoon();
    }
}

void ChatView::startStack() { WindowStack::setCurrent(WindowStack::create(this)); }

void ChatView::stackChanged() {
    if (const WindowStack* stack = WindowStack::find(this)) {
        setCaptionMode(stack->isFirst(this) ? Caption::RegionSkin : Caption::RegionFlat);
    }
}

void ChatView::setCaptionMode(int mode) {
    if (caption_->regionMode == mode) {
        return;
    }
    caption_->resizable = mode == Caption::RegionSkin;
    caption_->regionMode = mode;
    caption_->layout();
    relayout();
}

bool ChatView::isStackMinimized() const {
    const WindowStack* stack = WindowStack::find(this);
    return stack != nullptr && stack->window()->isMinimized();
}

void ChatView::restoreStack() {
    if (WindowStack* stack = WindowStack::find(this)) {
        stack->restore();
    }
}

void ChatView::bringStackToTop() {
    if (WindowStack* stack = WindowStack::find(this)) {
        stack->bringToTop();
    }
}

void ChatView::fitStack() {
    if (WindowStack* stack = WindowStack::find(this)) {
        const StackStep step;
        stack->updateTitle();
        stack->fitToWorkArea();
    }
}

void ChatView::activeMemberChanged(bool handedOn) {
    updateActive(!handedOn);
}

int ChatView::stackMinimumHeight() const {
    return videoCallRunning() ? height() : kCollapsedHeight;
}

int ChatView::stackPreferredHeight() const {
    return collapsed_ ? expandedHeight_ : height();
}

int ChatView::stackLeastOpenHeight() const {
    if (!videoOutput_->isHidden()) {
        return chatShownInVideo_ ? kMinChatInVideoHeight : kMinVideoHeight;
    }
    return kMinHeight;
}

bool ChatView::videoCallRunning() const {
    // The video area shows from the start of a video call of the contact until it ends.
    return !videoOutput_->isHidden();
}

void ChatView::collapse() {
    if (collapsed_ || videoCallRunning()) {
        return;
    }
    collapsed_ = true;
    expandedHeight_ = height();
    if (caption_->lineMode != Caption::TwoLines) {
        caption_->lineMode = Caption::TwoLines;
        caption_->layout();
    }
    // The focus leaves the parts that hide for this window itself, not along the window's chain to another
    // member (where the keys go next is the stack's rule), and the parts under the caption take none (the
    // page stays where it was, clipped, to keep its scroll position).
    if (QWidget* focus = QApplication::focusWidget(); focus != this && holds(focus)) {
        setFocus(Qt::OtherFocusReason);
    }
    setPartsEnabled(false);
    input_->hide();
    if (occupantListView_ != nullptr) {
        occupantListView_->hideHoverCard();
    }
    updateMinimumSize();
    relayout();
}

void ChatView::setPartsEnabled(bool enabled) {
    for (QWidget* part : {static_cast<QWidget*>(page_), static_cast<QWidget*>(buttonRow_),
                          static_cast<QWidget*>(callRow_), occupantList_}) {
        if (part != nullptr) {
            part->setEnabled(enabled);
        }
    }
}

void ChatView::expand() {
    if (!collapsed_) {
        return;
    }
    collapsed_ = false;
    showExpandedParts();
    updateMinimumSize();
    relayout();
    // The input of the active window takes the keys; another member that opens (the stack gave it room)
    // leaves them where they are.
    if (active_ || holds(QApplication::focusWidget())) {
        input_->setFocus(Qt::OtherFocusReason);
    }
    // Its lines show now: for the user the chat is in front only from here on.
    if (active_ && listener_ != nullptr) {
        listener_->onChatActivated(this);
    }
}

void ChatView::showExpandedParts() {
    if (caption_->lineMode != Caption::OneLine) {
        caption_->lineMode = Caption::OneLine;
        caption_->layout();
    }
    setPartsEnabled(true);
    input_->show();
}

void ChatView::followByStack() {
    if (stackStepRunning) {
        return;
    }
    WindowStack* stack = WindowStack::find(this);
    if (stack != nullptr && stack->placingMembers()) {
        restartSaveTimer();  // placed by its stack, which it need not follow
        return;
    }
    const StackStep step;
    if (stack != nullptr) {
        const Rect r = windowRect();
        if (stack->isFirst(this)) {
            stack->setBounds(r.left, r.top, r.right);
        } else if (r.width() != stack->right() - stack->left()) {
            stack->setBounds(r.left, stack->top(), r.right);
        }
        stack->layout();
    }
    restartSaveTimer();
}

void ChatView::moveStack(WindowStack& stack, QPoint to) {
    stack.window()->move(to);  // the top member with it
    restartSaveTimer();
}

void ChatView::restartSaveTimer() {
    saveRectTimer_.start(this, kSaveRectTimer, kSaveRectDelay, 0);
}

bool ChatView::onCaptionDrag(int dx, int dy) {
    captionDragged_ = true;
    WindowStack* stack = WindowStack::find(this);
    if (stack == nullptr) {
        return true;
    }
    if (!stack->isFirst(this)) {
        dragLowerMember(*stack, dx, dy);
        return false;
    }
    // The top member carries its stack: under another stack whose bottom it reaches, else held at the
    // work area's edges. A maximized stack stays where the window manager keeps it.
    if (stack->window()->isMaximized()) {
        return false;
    }
    const Rect window = windowRect();
    if (const WindowStack* target = WindowStack::findDockTarget(dockProbe(window, dx, dy).toQRect(), stack)) {
        moveStack(*stack, QPoint(target->left(), target->bottom()));
        return false;
    }
    const Rect place = stackRect(stack);
    snapCaptionDrag(place, workAreaAt(place.left, place.top), dx, dy);
    if (dx != 0 || dy != 0) {
        moveStack(*stack, QPoint(place.left + dx, place.top + dy));
    }
    return false;
}

void ChatView::dragLowerMember(WindowStack& stack, int dx, int dy) {
    const Rect window = windowRect();
    const LowerMemberDrag drag = lowerMemberDrag(dx, dy, window.width());
    if (drag == LowerMemberDrag::Ignored) {
        return;
    }
    setCaptionMode(Caption::RegionSkin);
    if (drag == LowerMemberDrag::Sticks) {
        return;
    }
    WindowStack* torn = nullptr;
    {
        // The split carries this window and the ones below into the new stack, wherever they were.
        const StackStep step;
        torn = stack.splitAt(this);
        placeTornUnderPointer(*torn, window, dx, dy);
    }
    // A chat the user was not typing in, carried off by its title (whose press made it the active one for a
    // moment), leaves the keys with the chat that had them; otherwise the old stack handed its active role on
    // by its rule as this window left it.
    if (activeBeforePress_ != nullptr && activeBeforePress_ != this) {
        stack.handActiveBack(activeBeforePress_);
    }
    // The occupant list's card, shown beside the list where the window was, does not come along.
    if (occupantListView_ != nullptr) {
        occupantListView_->hideHoverCard();
    }
    torn->bringToTop();
    torn->setActiveWindowNear(this);
    WindowStack::setCurrent(torn);
    // The window stays the active one, now in the new stack's window.
    torn->activateForCarry(stack.window());
    restartSaveTimer();
}

void ChatView::placeTornUnderPointer(WindowStack& torn, const Rect& window, int dx, int dy) {
    // The title stays under the pointer, its point along the title in proportion (torn off a maximized stack,
    // the chats take their own width again), and the window comes onto the work area whole at once: the
    // drag goes on from where the pointer is on the title then.
    const QPoint press = caption_->pressPoint();
    const QPoint pointer(window.left + press.x() + dx, window.top + press.y() + dy);
    const int width = torn.right() - torn.left();
    const int along = press.x() * width / std::max(1, window.width());
    torn.placeAt(QPoint(pointer.x() - along, pointer.y() - press.y()));
    caption_->carryDragTo(pointer - QPoint(torn.left(), torn.top()));
}

void ChatView::onCaptionClick() {
    WindowStack* stack = WindowStack::find(this);
    if (stack == nullptr) {
        return;
    }
    if (stack->isFirst(this)) {
        // Released right under another stack: that one takes this stack's windows in.
        if (WindowStack* target =
                WindowStack::findDockTarget(dockProbe(windowRect(), 0, 0).toQRect(), stack)) {
            {
                const StackStep step;
                target->merge(stack);
            }
            target->bringToTop();
            target->setActiveWindowNear(this);
            WindowStack::setCurrent(target);
            // Asked before the dragged stack's window goes, which the keys typed at once still reach.
            target->activateForCarry(stack->window());
            WindowStack::destroy(stack);
            stack = target;
            restartSaveTimer();
        }
    }
    if (!stack->isFirst(this)) {
        setCaptionMode(Caption::RegionFlat);
    }
    if (!captionDragged_) {
        const StackStep step;
        if (collapsed_) {
            activate();
            // Opens it, its title kept under the pointer as the chats above fold: a double-click's second
            // click lands on it again.
            stack->fitToWorkArea(this);
        } else if (!justActivated_) {
            stack->collapseMember(this);
        }
    }
    justActivated_ = false;
    captionDragged_ = false;
}

bool ChatView::onCaptionMinimize() {
    // The whole stack goes to the task bar; a window in no stack stays.
    if (WindowStack* stack = WindowStack::find(this)) {
        stack->minimize();
        if (WindowStack::current() == stack) {
            WindowStack::setCurrent(nullptr);
        }
    }
    return false;
}

Qt::Edges ChatView::captionWindowEdges() const {
    const WindowStack* stack = WindowStack::find(this);
    if (!collapsed_ || stack == nullptr) {
        return {};
    }
    Qt::Edges edges;
    if (stack->isFirst(this)) {
        edges |= Qt::TopEdge;
    }
    if (stack->members().back() == this) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void ChatView::saveStackPlace() {
    const WindowStack* stack = WindowStack::find(this);
    const QWidget* first = stack != nullptr ? stack->firstWindow() : nullptr;
    if (first == nullptr || services_.settings == nullptr) {
        return;
    }
    // Its place as a normal window, never a maximized one's: new chats open there.
    const QRect normal = stack->normalGeometry();
    const Rect place{normal.x(), normal.y(), normal.x() + normal.width(), normal.y() + stack->normalOpenHeight(first)};
    const WindowRect saved{place.left, place.top, place.right, place.bottom};
    if (place.isEmpty() || saved == services_.settings->chatWindowRect) {
        return;
    }
    services_.settings->chatWindowRect = saved;
    if (services_.saveSettings) {
        services_.saveSettings();
    } else {
        saveSettings();
    }
}

void ChatView::onContactCommand(RosterElement* element, int command) {
    if (listener_ != nullptr) {
        listener_->onContactCommand(element, command);
    }
}

// Layout and painting.

void ChatView::updateMinimumSize() {
    int minWidth = kMinWidth;
    if (occupantList_ != nullptr && !occupantList_->isHidden()) {
        minWidth = std::max(minWidth, occupantListWidth_ + 175);
    }
    // A collapsed window is its caption.
    setMinimumSize(minWidth, collapsed_ ? kCollapsedHeight : stackLeastOpenHeight());
}

void ChatView::relayout() {
    if (collapsed_) {
        // Only the caption shows, over the other parts, which keep their places (the page its size and its
        // scroll position).
        caption_->setGeometry(0, 0, width(), kCollapsedHeight);
        caption_->raise();
        caption_->layout();
        updateMinimumSize();
        applyWindowShape(kCollapsedHeight);
        update();
        return;
    }
    ChatLayoutInput in;
    in.width = width();
    in.height = height();
    in.twoLineCaption = caption_->lineMode == Caption::TwoLines;
    in.callRowShown = !callRow_->isHidden();
    in.videoShown = !videoOutput_->isHidden();
    in.chatShownInVideo = chatShownInVideo_;
    inputLineCount_ = inputLineCount();
    in.inputLines = inputLineCount_;
    in.lineHeight = inputFont_.height();
    const QSize smiley = smileyButton_.measure();
    in.smileyWidth = smiley.width();
    in.smileyHeight = smiley.height();
    in.occupantListShown = occupantList_ != nullptr && !occupantList_->isHidden();
    in.occupantListWidth = occupantListWidth_;
    if (const Image* grip = getImage(kGripImage)) {
        in.gripWidth = grip->width();
        in.gripHeight = grip->height();
    }
    layout_ = computeChatLayout(in);

    caption_->setGeometry(layout_.caption.toQRect());
    caption_->layout();
    buttonRow_->setGeometry(layout_.buttonRow.toQRect());
    callRow_->setGeometry(layout_.callRow.toQRect());
    smileyButton_.rect = layout_.smileyButton;
    input_->setGeometry(layout_.inputEdit.toQRect());
    // The edit's width decides how its text wraps: count again in the width it now has.
    if (inputLineCount() != inputLineCount_) {
        inputLineCount_ = inputLineCount();
        in.inputLines = inputLineCount_;
        layout_ = computeChatLayout(in);
        smileyButton_.rect = layout_.smileyButton;
        input_->setGeometry(layout_.inputEdit.toQRect());
    }
    input_->ensureCursorVisible();
    placeKeyboardIcon();
    if (occupantList_ != nullptr && in.occupantListShown) {
        occupantList_->setGeometry(layout_.occupantList.toQRect());
    }
    page_->setGeometry(layout_.page.toQRect());
    page_->fitPage();
    if (in.videoShown) {
        const VideoPlaces places = placeVideo(layout_.video);
        videoOutput_->setGeometry(places.output.toQRect());
        videoFinder_->setGeometry(places.finder.toQRect());
        videoFinder_->raise();
    }
    updateMinimumSize();
    applyWindowShape(layout_.captionHeight);
    update();
}

void ChatView::applyWindowShape(int captionHeight) {
    if (const std::optional<QRegion> top = caption_->createWindowRegion()) {
        setMask(*top + QRegion(0, captionHeight, width(), height() - captionHeight));
    }
}

void ChatView::placeKeyboardIcon() {
    keyboardIconRect_ = Rect{};
    if (peerTyping_) {
        const QSize icon = keyboardIcon_->imageSize();
        const Rect& box = layout_.inputBox;
        const int ix = box.right - icon.width() - 8;
        const int iy = box.bottom - icon.height() - 3;
        String lastLine;
        const QTextBlock block = input_->document()->lastBlock();
        if (const QTextLayout* text = block.layout(); text != nullptr && text->lineCount() > 0) {
            const QTextLine line = text->lineAt(text->lineCount() - 1);
            lastLine = fromQString(block.text().mid(line.textStart(), line.textLength()));
        } else {
            lastLine = fromQString(block.text());
        }
        if (inputFont_.width(lastLine) + layout_.inputEdit.left + 2 < ix) {
            keyboardIconRect_ = {ix, iy, ix + icon.width(), iy + icon.height()};
        }
    }
    keyboardIcon_->setGeometry(keyboardIconRect_.toQRect());
    keyboardIcon_->setVisible(peerTyping_ && !keyboardIconRect_.isEmpty());
    keyboardIcon_->raise();
}

void ChatView::paintEvent(QPaintEvent*) {
    if (collapsed_) {
        return;  // the caption is all there is
    }
    QPainter painter(this);
    const int w = width();
    const int h = height();
    const QColor frame(frameColour());
    const QColor window(sysColorRgb(SystemColor::Window));

    QRegion clip(1, 1, w - 2, h - 2);
    excludeChildWindows(this, clip);
    painter.setClipRegion(clip);
    painter.fillRect(layout_.panels.toQRect(), frame);
    if (!layout_.splitter.isEmpty()) {
        painter.fillRect(layout_.splitter.toQRect(), frame);
    }
    painter.fillRect(layout_.pageArea.toQRect(), window);
    if (!layout_.video.isEmpty()) {
        painter.fillRect(layout_.video.toQRect(), Qt::black);
    }
    if (!input_->isHidden()) {
        const Rect& box = layout_.inputBox;
        painter.fillRect(layout_.inputRow.toQRect(), frame);
        if (window != QColor(Qt::white)) {
            // A desktop with its own window colour gets a plain box in that colour.
            painter.fillRect(box.toQRect(), window);
            painter.setPen(QColor(sysColorRgb(SystemColor::ButtonShadow)));
            painter.drawRect(box.left, box.top, box.width() - 1, box.height() - 1);
        } else if (const Image* skin = getImage(kInputBoxImage)) {
            drawNineSlice(painter, skin, box.left, box.top, box.width(), box.height());
        } else {
            painter.fillRect(box.toQRect(), window);
        }
        if (const Image* grip = getImage(kGripImage); grip != nullptr && !layout_.grip.isEmpty()) {
            painter.drawImage(QPoint(layout_.grip.left, layout_.grip.top), grip->bitmap());
        }
        Canvas canvas(painter, rect());
        smileyButton_.paint(canvas);
    }
    painter.setClipping(false);
    // Whole pixels of Qt's: at a scale factor a line drawn with a pen one pixel wide covers one of the
    // screen's pixels of the edge, and the rest, left out of the fill above, would keep what the screen held.
    const QColor edge(kEdgeColour);
    painter.fillRect(0, 0, 1, h, edge);
    painter.fillRect(0, h - 1, w, 1, edge);
    painter.fillRect(w - 1, 0, 1, h, edge);
}

void ChatView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    followByStack();
    relayout();
}

void ChatView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    followByStack();
}

void ChatView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Activated before it showed, in a stack window that was active already: no change of activation comes.
    updateActive();
}

void ChatView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        updateActive();
    }
    QWidget::changeEvent(event);
}

void ChatView::updateActive(bool reported) {
    bool now = isActiveWindow() && isVisible();
    if (now) {
        const WindowStack* stack = WindowStack::find(this);
        now = stack == nullptr || stack->activeWindow() == this;
    }
    if (now != active_) {
        applyActive(now, reported);
    }
}

void ChatView::applyActive(bool active, bool reported) {
    active_ = active;
    caption_->setActive(active);
    buttonRow_->setBackgroundColor(frameColour());
    callRow_->setBackgroundColor(frameColour());
    updateButtons();
    update();
    if (!active) {
        // The occupant's card beside the list goes with the room's turn in front.
        if (occupantListView_ != nullptr) {
            occupantListView_->hideHoverCard();
        }
        return;
    }
    if (isWindow()) {
        QRect geometry = this->geometry();
        if (geometry.width() == 0 || geometry.height() == 0) {
            geometry.setSize(QSize(420, 280));
        }
        // A window left wholly outside the work area comes back to its middle.
        const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
        if (screen != nullptr) {
            const QRect work = screen->availableGeometry();
            const Rect r = Rect::fromQRect(geometry);
            const Rect a = Rect::fromQRect(work);
            if (r.left >= a.right || r.right < a.left || r.top >= a.bottom || r.bottom < a.top) {
                geometry.moveTo(a.left + (a.width() - r.width()) / 2, a.top + (a.height() - r.height()) / 2);
            }
        }
        if (geometry != this->geometry()) {
            setGeometry(geometry);
        }
    }
    if (WindowStack* stack = WindowStack::find(this); stack != nullptr && stack->activeWindow() != this) {
        stack->setActiveWindow(this);
    }
    focusTarget()->setFocus(Qt::ActiveWindowFocusReason);
    // A collapsed window shows none of its lines: it is in front for the user once it opens (expand).
    if (reported && listener_ != nullptr && !collapsed_) {
        listener_->onChatActivated(this);
    }
}

void ChatView::closeEvent(QCloseEvent* event) {
    // The window is kept: closing hides it and tells the controller.
    event->ignore();
    closeWindow();
}

// The pointer: the smiley button, the splitter and the edges.

void ChatView::updateSmileyState(const QPoint& point) {
    int state = Button::StateNormal;
    if (smileyButton_.rect.contains(point.x(), point.y())) {
        state = smileyButton_.rect.contains(press_.x(), press_.y()) ? Button::StatePressed : Button::StateHover;
    }
    if (state != smileyButton_.state) {
        smileyButton_.state = state;
        update(smileyButton_.rect.toQRect());
    }
}

void ChatView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    press_ = point;
    if (layout_.splitter.contains(point.x(), point.y())) {
        splitterDragX_ = point.x();
    } else {
        const Qt::Edges edges = hitEdges(hitTestMainWindow(point.x(), point.y(), width(), height(), layout_.grip));
        if (edges != Qt::Edges()) {
            // A window docked in a stack is resized by hand, on the screen, and its stack follows it.
            QWindow* handle = isWindow() ? windowHandle() : nullptr;
            if (handle == nullptr || !handle->startSystemResize(edges)) {
                resizing_ = edges;
                resizePress_ = event->globalPosition().toPoint();
                resizeStart_ = screenGeometry(*this);
                const WindowStack* stack = WindowStack::find(this);
                resizeBelow_ = stack != nullptr ? std::max(0, stack->bottom() - (resizeStart_.y() + resizeStart_.height())) : 0;
            }
        }
    }
    updateSmileyState(point);
}

void ChatView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (resizing_ != Qt::Edges()) {
        setScreenGeometry(*this, resizedWithinWorkArea(event->globalPosition().toPoint() - resizePress_));
        return;
    }
    updateSmileyState(point);
    if (splitterDragX_ >= 0 && point.x() != splitterDragX_) {
        const int next = dragOccupantListWidth(occupantListWidth_, splitterDragX_, point.x(), width());
        if (next != occupantListWidth_) {
            occupantListWidth_ = next;
            relayout();
        }
    }
    if (splitterDragX_ >= 0 || layout_.splitter.contains(point.x(), point.y())) {
        setCursor(Qt::SizeHorCursor);
    } else {
        setCursor(hitCursor(hitTestMainWindow(point.x(), point.y(), width(), height(), layout_.grip)));
    }
}

QRect ChatView::resizedWithinWorkArea(const QPoint& moved) const {
    // Grown past the work area, the stack would move up onto it, away from under the pointer, and the next
    // move would put it back: the edges stop at the work area's edges instead.
    QRect rect = resizedByHand(*this, resizeStart_, resizing_, moved);
    const Rect work = workAreaAt(resizeStart_.center().x(), resizeStart_.center().y());
    if (work.isEmpty()) {
        return rect;
    }
    const Rect start = Rect::fromQRect(resizeStart_);
    if (resizing_ & Qt::BottomEdge) {
        rect.setBottom(std::min(rect.bottom(), std::max(start.bottom, work.bottom - resizeBelow_) - 1));
    }
    if (resizing_ & Qt::RightEdge) {
        rect.setRight(std::min(rect.right(), std::max(start.right, work.right) - 1));
    }
    if (resizing_ & Qt::LeftEdge) {
        rect.setLeft(std::max(rect.left(), std::min(start.left, work.left)));
    }
    return rect;
}

void ChatView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    const bool open = smileyButton_.state == Button::StatePressed && smileyButton_.rect.contains(point.x(), point.y());
    press_ = QPoint(-1, -1);
    splitterDragX_ = -1;
    resizing_ = {};
    updateSmileyState(point);
    if (open) {
        openSmilesView();
    }
}

void ChatView::leaveEvent(QEvent* event) {
    if (splitterDragX_ < 0) {
        updateSmileyState(QPoint(-1, -1));
    }
    QWidget::leaveEvent(event);
}

void ChatView::openSmilesView() {
    const QSize size = smilesView_->size();
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect();
    QPoint at = mapToGlobal(QPoint(3, smileyButton_.rect.bottom));
    const bool below = at.y() + size.height() <= work.y() + work.height();
    if (!below) {
        at = mapToGlobal(QPoint(3, smileyButton_.rect.top - size.height()));
    }
    smilesView_->setOrientation(below);
    smilesView_->setGeometry(QRect(at, size));
    smilesView_->show();
}

}  // namespace quorvalen
