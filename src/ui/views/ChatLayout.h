#pragma once

#include "ui/toolkit/Rect.h"

namespace quorvalen {

/// What a chat window's layout is computed from: the client size, the caption's line mode, which optional
/// parts show, the input's line count and line height, and the sizes of the smiley button and the grip.
struct ChatLayoutInput {
    int width = 0;
    int height = 0;
    bool twoLineCaption = false;
    bool callRowShown = false;
    /// The video output shows: the input is held to one line.
    bool videoShown = false;
    /// While the video shows: a short page and the input show under it ("Chat").
    bool chatShownInVideo = false;
    /// Lines of the input text as the edit wraps it.
    int inputLines = 1;
    int lineHeight = 0;
    int smileyWidth = 0;
    int smileyHeight = 0;
    /// A room's occupant list shows at the right, behind the splitter.
    bool occupantListShown = false;
    int occupantListWidth = 0;
    /// The size grip picture; 0 x 0 when there is none.
    int gripWidth = 0;
    int gripHeight = 0;
};

/// The places of a chat window's parts, in client coordinates.
struct ChatLayout {
    int captionHeight = 0;
    int callRowHeight = 0;
    Rect caption;
    Rect buttonRow;
    Rect callRow;
    /// The strip behind both button rows.
    Rect panels;
    /// The input row at the bottom, the input box in it, the smiley button and the edit in the box.
    Rect inputRow;
    Rect inputBox;
    Rect smileyButton;
    Rect inputEdit;
    /// Lines the edit shows, and the most it may show in this size.
    int shownLines = 1;
    int maxLines = 0;
    /// Between the button rows and the input row: the page, and beside it the splitter and the list.
    Rect pageArea;
    Rect page;
    Rect splitter;
    Rect occupantList;
    /// Empty without a grip picture.
    Rect grip;
    /// While the video shows: its area, between the button rows and the page.
    Rect video;
};

/// Places, for client size W x H: the caption across the top (24 pixels, 35 with two lines), the tool row
/// (33 pixels) and the call row (28 while shown) at x 3 and width W - 6; the input row at the bottom,
/// whose edit shows the input's lines up to (H - call row - caption - 93) / line height (one while the
/// video shows), at least one, in a box at least 23 pixels high; the page between them; and in a room the
/// occupant list at the right with the 5-pixel splitter left of it. While the video shows it takes the
/// place of the page: with the chat shown in the video the page is 100 pixels high above the input row,
/// else page and input row are empty at the bottom edge. Pure; any thread.
ChatLayout computeChatLayout(const ChatLayoutInput& input);

/// The occupant list's width while the splitter is dragged from `dragX` to `x` in a window `clientWidth`
/// wide, starting at `width`: at least 160, and at most what leaves 160 pixels for the page (clientWidth -
/// 175). `dragX` becomes x unless the width was held at a limit. Pure; any thread.
int dragOccupantListWidth(int width, int& dragX, int x, int clientWidth);

}  // namespace quorvalen
