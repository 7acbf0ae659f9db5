#pragma once

#include "ui/views/ChatLayout.h"
#include "ui/views/ChatPageListener.h"
#include "ui/views/NickCompletion.h"
#include "ui/views/SmilesViewListener.h"
#include "ui/views/ChatToolRows.h"
#include "ui/views/VideoPanes.h"

#include "app/CallStates.h"
#include "app/ChatWindowView.h"
#include "app/ContactListListener.h"
#include "app/RosterElement.h"
#include "base/LocalTime.h"
#include "base/String.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/CaptionListener.h"
#include "ui/toolkit/CommonTimer.h"
#include "ui/toolkit/CommonTimerListener.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/StackMember.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHelpEvent;
class QKeyEvent;
class QPlainTextEdit;

namespace quorvalen {

class ButtonsPanel;
class Caption;
class ChatPage;
class CommonTimerRegistry;
class Image;
class JoinedRooms;
class KeyboardIcon;
class SmilesView;
class WindowStack;
struct Settings;

/// What a chat window works with besides its element and listener.
///
/// Ownership: borrowed; the registry and the rooms must outlive the window.
struct ChatViewServices {
    /// Runs the window's timers (typing stop, the smiley picker's). Required.
    CommonTimerRegistry* timers = nullptr;
    /// The rooms joined since logon, for nickname completion in room windows; null: none completes.
    const JoinedRooms* joinedRooms = nullptr;
    /// The clock typing pauses are measured on; empty uses steady_clock.
    std::function<std::chrono::steady_clock::time_point()> clock;
    /// Makes the occupant list of a room window as a child of the given parent; empty: the list's place is
    /// an empty panel. Esc in a room hides a visible child of the list named "HoverCard" (its hover card).
    /// A list that is a `ContactListView` gets the window as its listener and is the window's
    /// `occupantListView`.
    std::function<QWidget*(QWidget* parent)> makeOccupantList;
    /// Where the place of new chat windows is kept (`chatWindowRect`); null: the place is not kept.
    Settings* settings = nullptr;
    /// Writes the settings after the place changed; empty: `saveSettings`.
    std::function<int()> saveSettings;
    /// The contacts' calls and their levels; null: no contact is in a call.
    const CallStates* calls = nullptr;
    /// The program's own service: its contacts' windows offer the feedback link; empty: none does.
    String serviceDomain;
};

/// One conversation window: from top to bottom a caption with the contact's name and status, the tool row
/// and the call row, the conversation page, and the input row with the smiley button and the input edit.
/// A room's window also shows the occupant list at the right of the page, behind a splitter that keeps
/// both at least 160 pixels wide. The input grows by whole lines as the text needs them, up to what the
/// window's height allows (one line while a video shows), and its keys are the window's:
/// - Enter sends the text (the window keeps it until the listener clears it); Shift+Enter and Ctrl+Enter
///   start a new line;
/// - Esc clears the input and closes a one-to-one chat; in a room it only hides the occupants' hover card;
/// - Tab never types a tab; in a joined room it completes an occupant's nickname (`NickCompletion`);
/// - Ctrl+A selects the page while the input is empty, else the input; Ctrl+C copies the page's selection
///   while the input has none.
/// The tool row under the caption holds, in a joined room, the topic and the user's nick with the buttons
/// that change them and the room menu (the affiliation lists the user's standing opens); else "Call" or the
/// state of the contact's call and, for the program's own service, the feedback link. While the contact has
/// a call the call row shows under it: its controls and the live level meters (timer 502, every 200 ms).
/// From the acceptance of a video call the video (`VideoOutput`, with the preview `VideoFinder` over its
/// lower-left corner) takes the page's place; "Chat" brings back a short page and the input.
///
/// The first change of the input after a pause tells `onChatTypingStart`; the typing timer (503, every
/// second) tells `onChatTypingStop` once more than 5 seconds passed since the last change. Text the
/// program puts into the input (`setInputText`) is no typing.
///
/// In a window stack (`WindowStack`) the window is a member (`StackMember`) that the user handles by its
/// caption:
/// - dragging the top member's caption carries the stack, held at the work area's edges (and never above
///   its top), and docks it under another stack whose bottom edge comes within 15 pixels of its top edge
///   while dragging; releasing it there merges the two stacks;
/// - dragging a lower member's caption further than 15 pixels up or down or three quarters of its width
///   sideways tears it off, with the members below it, into a stack of its own that follows the pointer;
/// - a press on the caption of an inactive window (or of a chat not its stack's active one) only activates
///   it; a click on the caption of the active open chat collapses it to its two-line caption (35 pixels;
///   never while a video call shows), however it became active; a click on a collapsed one fits its stack
///   into the work area, which expands the active member; a double-click is one click;
/// - the minimize button minimizes the whole stack, the close button closes the window; neither activates
///   it.
/// The stack follows a member that is moved or resized, and a second after the last move or resize the
/// top member's rectangle, at its expanded height, becomes the place of new chat windows (timer 501).
///
/// Thread: UI thread only. Ownership: made as a hidden frameless top-level window and owned by the
/// controller; its children are Qt children; the listener is borrowed and may be null.
class ChatView : public QWidget,
                 public ChatWindowView,
                 public StackMember,
                 public CommonTimerListener,
                 public CaptionListener,
                 public ButtonsPanelListener,
                 public SmilesViewListener,
                 public ChatPageListener,
                 public ContactListListener {
public:
    static constexpr int kSaveRectTimer = 501;
    static constexpr int kCallStatsTimer = 502;
    static constexpr int kTypingTimer = 503;
    static constexpr int kTypingTick = 1000;
    /// A pause longer than this (milliseconds) ends typing.
    static constexpr int kTypingPause = 5000;
    static constexpr int kSmileyCommand = 55024;
    static constexpr int kRoomListWidth = 180;
    static constexpr int kMinWidth = 240;
    static constexpr int kMinHeight = 180;
    /// A collapsed window: its two-line caption.
    static constexpr int kCollapsedHeight = 35;
    /// The place is saved this long (milliseconds) after the last move or resize.
    static constexpr int kSaveRectDelay = 1000;
    static constexpr int kMinVideoHeight = 310;
    /// The least height while the chat shows in a video call.
    static constexpr int kMinChatInVideoHeight = 370;
    static constexpr int kCallStatsDelay = 200;
    /// Frame colours behind the rows, the input row and the splitter, and the rows' background.
    static constexpr uint32_t kActiveFrame = 0x77ADFF;
    static constexpr uint32_t kInactiveFrame = 0xE3E8F0;

    ChatView(RosterElementContainer contact, ChatViewListener* listener, ChatViewServices services);
    ~ChatView() override;
    ChatView(const ChatView&) = delete;
    ChatView& operator=(const ChatView&) = delete;

    // ChatPageView
    void appendHtml(const String& html, bool keepBottom,
                    TextDirection direction = TextDirection::None) override;
    String holdBack(const HeldText& rest, SmileyTable& smileys) override;
    LastMessageInfo lastMessage() const override;
    void setLastMessage(const String& sender, const String& text, int kind, LocalTime stamp) override;

    // ChatWindowView
    RosterElement* contact() const override { return contact_.get(); }
    void detachListener() override { listener_ = nullptr; }
    void clearPage() override;
    void setInputText(const String& text) override;
    String inputText() const override;
    bool isTyping() const override { return typingSince_.has_value(); }
    void setPeerJid(const String& jid) override { peerJid_ = jid; }
    String peerJid() const override { return peerJid_; }
    String targetJid() const override;
    void setPeerTyping(bool typing) override;
    bool peerTyping() const override { return peerTyping_; }
    void updateCaption() override;
    void updateButtons() override;
    void setFlashing(bool on) override;
    bool isFlashing() const override { return flashing_; }
    void showBlinkPhase(bool on) override;
    bool isCollapsed() const override { return collapsed_; }
    Rect windowRect() const override;
    void setWindowRect(const Rect& rect) override;
    int leastWidth() const override { return minimumWidth(); }
    void showNoActivate() override;
    void activate() override;
    bool isShown() const override { return isVisible(); }
    bool isActive() const override { return active_; }
    bool isUnobscured() const override;
    void closeWindow() override;
    LocalTime closedAt() const override { return closedAt_; }
    ContactListView* occupantListView() const override { return occupantListView_; }
    bool isInStack() const override;
    std::optional<Rect> currentStackRect() const override;
    bool currentStackFits(const Rect& rect, bool collapsed) const override;
    Vector<Rect> stackRects() const override;
    void widenCurrentStack(int left, int right) override;
    void joinCurrentStack() override;
    void startStack() override;
    void stackChanged() override;
    bool isStackMinimized() const override;
    void restoreStack() override;
    void bringStackToTop() override;
    void fitStack() override;

    // StackMember: asked by the window's stack, which gives it its height afterwards.
    /// The collapsed height (35), or the current height while a video call shows.
    int stackMinimumHeight() const override;
    /// The height before collapsing while collapsed, else the current height.
    int stackPreferredHeight() const override;
    /// The least height open: a short page and the input, more while a video call shows.
    int stackLeastOpenHeight() const override;
    bool stackCollapsed() const override { return collapsed_; }
    /// Its input, or the window itself while it is collapsed.
    QWidget* stackKeyTarget() override { return focusTarget(); }
    /// Shows its two-line caption alone (nothing during a video call).
    void collapse() override;
    /// Shows its parts again; the active chat's input takes the keys, and its lines are in front of the
    /// user from now on (the listener is told it was activated).
    void expand() override;
    /// Drawn active (and holding the keys) while it is the stack's active member and the stack's window is
    /// active; the listener hears of it unless the stack handed the role on by its rule.
    void activeMemberChanged(bool handedOn) override;
    /// The caption of a top member (rounded skin corners, resizable from its top edge) or of a lower one.
    void setCaptionMode(int mode);

    /// Places every part in the current size (see `computeChatLayout`) and repaints.
    void relayout();
    /// While the contact has a call that is not ended, the call's picture (handset or camera); otherwise the
    /// presence picture of the contact's show value (0..6), null for other values.
    const Image* captionIcon() const;

    // Listeners of the parts.
    void onTimer(int number) override;
    bool onCaptionDrag(int dx, int dy) override;
    void onCaptionClick() override;
    bool onCaptionMinimize() override;
    /// Collapsed, its caption is all it shows: the top edge of its stack's window when it is the top member,
    /// the bottom edge when it is the bottom one.
    Qt::Edges captionWindowEdges() const override;
    void onSmileSelected(SmilesView* picker, int index, const String& code) override;
    void onChatLinkClicked(ChatPage* page, const String& url) override;
    /// A command of the occupant list, passed on to the listener.
    void onContactCommand(RosterElement* element, int command) override;
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

    /// The call's video area follows the contact's call: shown from the acceptance of a video call until
    /// the call ends; hidden again (the input back and focused) once it has.
    void updateVideo();
    /// The peer's and the user's own pictures of the video call, as the engine posts them.
    void showPeerPicture(const QImage& picture);
    void showLocalPicture(const QImage& picture);
    const CallMeters& meters() const { return meters_; }
    bool chatShownInVideo() const { return chatShownInVideo_; }

    // What tests and the window's owner read.
    QPlainTextEdit* inputEdit() const { return input_; }
    ChatPage* page() const { return page_; }
    Caption* caption() const { return caption_; }
    /// The input of the chat view the widget lies in, which takes the keys once a click released there has
    /// been handled; null when it lies in none, or when the click minimized the chat's window or closes the
    /// chat (the keys stay where they were).
    static QWidget* inputAfterClickIn(QWidget* widget);
    ButtonsPanel* buttonRow() const { return buttonRow_; }
    ButtonsPanel* callRow() const { return callRow_; }
    QWidget* occupantList() const { return occupantList_; }
    SmilesView* smilesView() const { return smilesView_; }
    KeyboardIcon* keyboardIcon() const { return keyboardIcon_; }
    VideoOutput* videoOutput() const { return videoOutput_; }
    VideoFinder* videoFinder() const { return videoFinder_; }
    const ChatLayout& currentLayout() const { return layout_; }
    const Button& smileyButton() const { return smileyButton_; }
    int occupantListWidth() const { return occupantListWidth_; }
    /// Lines of the input text as the edit wraps it.
    int inputLineCount() const;
    uint32_t frameColour() const { return active_ ? kActiveFrame : kInactiveFrame; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool isRoom() const;
    /// The widget is this window or one of its parts.
    bool holds(const QWidget* widget) const;
    /// The room's record while the window's room is joined; else null.
    const MucInfo* joinedRoom() const;
    std::optional<CallState> currentCall() const;
    /// Timer 502: one step of both meters; the rows are rebuilt when a level changed.
    void stepMeters();
    void openRoomMenu(const Button& button);
    void toggleChatInVideo();
    std::chrono::steady_clock::time_point now() const;
    /// True when the key was used up here.
    bool handleInputKey(QKeyEvent* event);
    /// A room's topic, which its tool row may show cut, whole in a tooltip over it.
    void showTopicTip(QHelpEvent* event);
    void completeNick();
    void onInputChanged();
    /// Runs `relayout` when the input's line count changed since the last one.
    void relayoutOnLineChange();
    void placeKeyboardIcon();
    /// Follows whether it is the active window (or its stack's active member in the active stack window);
    /// `reported`: a change to active is the user's, which the listener hears of.
    void updateActive(bool reported = true);
    void applyActive(bool active, bool reported);
    void updateSmileyState(const QPoint& point);
    void openSmilesView();
    void updateMinimumSize();
    /// The window's shape: the caption's rounded top joined with everything below the caption.
    void applyWindowShape(int captionHeight);
    /// Where the focus goes when the window is activated: the input, or the window while it is collapsed.
    QWidget* focusTarget();

    // Window stacks.
    /// A video call of the contact shows: the window keeps its height.
    bool videoCallRunning() const;
    /// The two-line caption goes, the input comes back.
    void showExpandedParts();
    /// The parts under the caption (page, rows, occupant list) take the pointer and the focus, or not: a
    /// collapsed window clips them, and the focus must not land in them.
    void setPartsEnabled(bool enabled);
    /// The stack follows the window that moved or was resized, and the place is saved a second later.
    void followByStack();
    void dragLowerMember(WindowStack& stack, int dx, int dy);
    /// The stack torn off by a drag of this window's title (from `window`, moved by dx, dy) goes under the
    /// pointer, on the work area.
    void placeTornUnderPointer(WindowStack& torn, const Rect& window, int dx, int dy);
    /// The geometry an edge dragged by hand gives the window, its stack kept within the work area: the edges
    /// stop at the work area's (or where they were, when they were past it already).
    QRect resizedWithinWorkArea(const QPoint& moved) const;
    void moveStack(WindowStack& stack, QPoint to);
    /// The place is saved a second after the last move or resize.
    void restartSaveTimer();
    /// Timer 501: the top member's rectangle at its expanded height becomes the place of new chat windows.
    void saveStackPlace();

    RosterElementContainer contact_;
    ChatViewListener* listener_;
    ChatViewServices services_;
    NickCompletion completion_;
    LocalTime closedAt_ = 0;
    int splitterDragX_ = -1;
    int occupantListWidth_ = 0;
    QPoint press_{-1, -1};
    QWidget* occupantList_ = nullptr;
    ContactListView* occupantListView_ = nullptr;
    SmilesView* smilesView_ = nullptr;
    bool peerTyping_ = false;
    std::optional<std::chrono::steady_clock::time_point> typingSince_;
    VideoOutput* videoOutput_ = nullptr;
    VideoFinder* videoFinder_ = nullptr;
    bool chatShownInVideo_ = false;
    CallMeters meters_;
    CommonTimer callStatsTimer_;
    KeyboardIcon* keyboardIcon_ = nullptr;
    Button smileyButton_;
    bool active_ = false;
    int inputLineCount_ = 1;
    ButtonsPanel* buttonRow_ = nullptr;
    ButtonsPanel* callRow_ = nullptr;
    Caption* caption_ = nullptr;
    ChatPage* page_ = nullptr;
    QPlainTextEdit* input_ = nullptr;
    ChatLayout layout_;
    Rect keyboardIconRect_;
    String peerJid_;
    CommonTimer typingTimer_;
    bool flashing_ = false;
    bool collapsed_ = false;
    int expandedHeight_ = 0;
    /// Set by a press on the caption that activates the window (or this member of its stack), cleared by
    /// the click's end: that click does no more.
    bool justActivated_ = false;
    /// The caption was dragged since the last caption click.
    bool captionDragged_ = false;
    /// Its stack's active member when its caption was last pressed (the press may make this chat the active
    /// one): the member the keys stay with when this chat is carried off by that press.
    QPointer<QWidget> activeBeforePress_;
    CommonTimer saveRectTimer_;
    FontRef inputFont_;
    /// The program is putting text into the input: no typing is told.
    bool settingText_ = false;
    /// Edges being resized by hand, the pointer's screen position at the press and the geometry then.
    Qt::Edges resizing_;
    QPoint resizePress_;
    QRect resizeStart_;
    /// How far the window's stack reached below the window at the press that started the resize.
    int resizeBelow_ = 0;
};

}  // namespace quorvalen
