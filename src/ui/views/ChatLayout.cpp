/*
 * Computes a chat window's rectangles from plain numbers, without touching any widget. The button
 * rows are stacked down from the top and the input row is built up from the bottom, so the page
 * gets whatever height remains between them. Video is applied last because it replaces page
 * rectangles already computed. The splitter drag is separate arithmetic that yields a list width
 * to feed into the next layout.
 */
#include "ui/views/ChatLayout.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kOneLineCaption = 24;
constexpr int kTwoLineCaption = 35;
constexpr int kButtonRowHeight = 33;
constexpr int kCallRowHeight = 28;
/// What the window keeps apart from the caption and the call row when it sizes the input's line cap.
constexpr int kFixedHeight = 93;
constexpr int kMinInputBox = 23;
constexpr int kMinOccupantList = 160;
constexpr int kMinPage = 160;
/// The page's height while the chat shows in a video call.
constexpr int kChatInVideoHeight = 100;

}  // namespace

ChatLayout computeChatLayout(const ChatLayoutInput& in) {
    ChatLayout out;
    const int w = in.width;
    const int h = in.height;
    const int capH = in.twoLineCaption ? kTwoLineCaption : kOneLineCaption;
    const int callH = in.callRowShown ? kCallRowHeight : 0;
    out.captionHeight = capH;
    out.callRowHeight = callH;
    out.caption = {0, 0, w, capH};
    out.buttonRow = {3, capH, w - 3, capH + kButtonRowHeight};
    out.callRow = {3, capH + kButtonRowHeight, w - 3, capH + kButtonRowHeight + callH};
    out.panels = {0, capH, w, capH + kButtonRowHeight + callH};

    // The line height defaults to 0, which would otherwise divide by zero below.
    const int lineH = std::max(1, in.lineHeight);
    out.maxLines = (h - callH - capH - kFixedHeight) / lineH;
    const int cap = in.videoShown ? 1 : out.maxLines;
    // The outer max matters in a low window, where maxLines can be zero or negative. At height 400
    // with a one-line caption, no call row and 16-pixel lines, the cap is 283 / 16 = 17.
    out.shownLines = std::max(1, std::min(in.inputLines, cap));
    const int editH = out.shownLines * in.lineHeight + 2;
    const int boxH = std::max(editH + 6, kMinInputBox);

    out.inputRow = {0, h - boxH - 13, w, h};
    const int boxTop = out.inputRow.top + (out.inputRow.height() - boxH) / 2;
    out.inputBox = {5, boxTop, w - 18, boxTop + boxH};
    const Rect& box = out.inputBox;
    out.smileyButton = {box.left + 4, box.bottom - in.smileyHeight - 3, box.left + 4 + in.smileyWidth,
                        box.bottom - 3};
    const int editX = out.smileyButton.right + 4;
    const int editY = box.top + 3 + (box.height() - editH - 3) / 2;
    out.inputEdit = {editX, editY, editX + (box.right - editX - box.left - 6), editY + editH};

    out.pageArea = {0, out.panels.bottom, w, out.inputRow.top};
    const Rect& page = out.pageArea;
    int listSpace = 0;
    if (in.occupantListShown) {
        const int lw = in.occupantListWidth;
        out.splitter = {w - lw - 10, out.panels.bottom, w - lw - 5, out.inputRow.top};
        out.occupantList = {page.right - lw - 3, page.top + 3, page.right - 3, page.bottom};
        listSpace = lw + 9;
    }
    // With a list 200 wide in a window of 600, the page ends at 388, the splitter spans 390 to 395
    // and the list starts at 397.
    out.page = {page.left + 3, page.top + 3, page.right - listSpace - 3, page.bottom};
    if (in.videoShown) {
        if (in.chatShownInVideo) {
            out.pageArea = {0, out.inputRow.top - kChatInVideoHeight, w, out.inputRow.top};
            out.page = {out.pageArea.left + 3, out.pageArea.top + 3, out.pageArea.right - 3, out.pageArea.bottom};
        } else {
            // Zero height at the bottom edge lets the video, whose bottom is pageArea.top, reach
            // down to h.
            out.inputRow = {0, h, 0, h};
            out.pageArea = out.inputRow;
            out.page = out.inputRow;
        }
        out.video = {0, out.panels.bottom, w, out.pageArea.top};
    }
    if (in.gripWidth > 0 && in.gripHeight > 0) {
        out.grip = {w - in.gripWidth - 3, h - in.gripHeight - 3, w - 3, h - 3};
    }
    return out;
}

int dragOccupantListWidth(int width, int& dragX, int x, int clientWidth) {
    // The list is on the right, so dragging left widens it: from 500 to 480, a width of 200
    // becomes 220.
    int next = dragX - x + width;
    if (next < kMinOccupantList) {
        next = kMinOccupantList;
    } else if (clientWidth - next - 15 < kMinPage) {
        next = clientWidth - kMinPage - 15;
    } else {
        dragX = x;
    }
    return next;
}

}  // namespace quorvalen
