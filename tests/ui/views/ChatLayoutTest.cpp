// The chat window's layout as numbers: the input's line cap for each caption and call row, the smallest
// input box, the occupant list beside the page and the splitter's limits.
#include "ui/views/ChatLayout.h"

#include <gtest/gtest.h>

namespace quorvalen {
namespace {

TEST(ChatLayoutTest, TheInputShowsItsLinesUpToTheCapOfTheWindowsHeight) {
    struct Case {
        int height;
        bool twoLineCaption;
        bool callRow;
        bool video;
        int lines;
        int shown;
    };
    // Line height 15: (H - call row - caption - 93) / 15.
    const Case cases[] = {
        {280, false, false, false, 1, 1},
        {280, false, false, false, 10, 10},  // (280 - 24 - 93) / 15 = 10
        {280, false, false, false, 11, 10},
        {280, true, false, false, 11, 10},   // (280 - 35 - 93) / 15 = 10.1
        {280, false, true, false, 11, 9},    // (280 - 28 - 24 - 93) / 15 = 9
        {280, false, false, true, 5, 1},     // one line while the video shows
        {100, false, false, false, 3, 1},    // no room for a line: still one
        {280, false, false, false, 0, 1},
    };
    for (const Case& c : cases) {
        ChatLayoutInput in;
        in.width = 400;
        in.height = c.height;
        in.twoLineCaption = c.twoLineCaption;
        in.callRowShown = c.callRow;
        in.videoShown = c.video;
        in.chatShownInVideo = c.video;  // the input shows in a video call only with the chat
        in.inputLines = c.lines;
        in.lineHeight = 15;
        in.smileyWidth = 16;
        in.smileyHeight = 16;
        const ChatLayout out = computeChatLayout(in);
        EXPECT_EQ(out.shownLines, c.shown) << c.height << " " << c.lines;
        EXPECT_EQ(out.inputEdit.height(), c.shown * 15 + 2);
        EXPECT_EQ(out.inputBox.height(), c.shown * 15 + 8);
        EXPECT_EQ(out.inputRow.bottom, c.height);
        EXPECT_EQ(out.inputRow.top, c.height - out.inputBox.height() - 13);
        EXPECT_EQ(out.page.bottom, out.inputRow.top);
        if (c.video) {
            // The chat in a video call: a page 100 pixels high above the input, the video above it.
            EXPECT_EQ(out.pageArea.height(), 100);
            EXPECT_EQ(out.video.top, out.panels.bottom);
            EXPECT_EQ(out.video.bottom, out.pageArea.top);
        } else {
            EXPECT_EQ(out.page.top, out.panels.bottom + 3);
        }
    }

    // The video without the chat: page and input row are empty at the bottom edge, the video takes it all.
    ChatLayoutInput in;
    in.width = 400;
    in.height = 320;
    in.videoShown = true;
    in.lineHeight = 15;
    const ChatLayout out = computeChatLayout(in);
    EXPECT_TRUE(out.inputRow.isEmpty());
    EXPECT_TRUE(out.page.isEmpty());
    EXPECT_EQ(out.inputRow.top, 320);
    EXPECT_EQ(out.video.top, out.panels.bottom);
    EXPECT_EQ(out.video.bottom, 320);
}

TEST(ChatLayoutTest, PartsSitWhereTheRowsAndTheListLeaveRoom) {
    ChatLayoutInput in;
    in.width = 500;
    in.height = 300;
    in.inputLines = 1;
    in.lineHeight = 4;  // a tiny font still gets a 23-pixel box
    in.smileyWidth = 18;
    in.smileyHeight = 17;
    in.occupantListShown = true;
    in.occupantListWidth = 180;
    in.gripWidth = 12;
    in.gripHeight = 12;
    const ChatLayout out = computeChatLayout(in);
    EXPECT_EQ(out.inputBox.height(), 23);
    EXPECT_EQ(out.caption, (Rect{0, 0, 500, 24}));
    EXPECT_EQ(out.buttonRow, (Rect{3, 24, 497, 57}));
    EXPECT_EQ(out.callRow.height(), 0);
    EXPECT_EQ(out.inputBox.left, 5);
    EXPECT_EQ(out.inputBox.right, 482);
    EXPECT_EQ(out.smileyButton, (Rect{9, out.inputBox.bottom - 20, 27, out.inputBox.bottom - 3}));
    EXPECT_EQ(out.inputEdit.left, 31);
    EXPECT_EQ(out.inputEdit.right, 31 + (482 - 31 - 5 - 6));
    EXPECT_EQ(out.splitter, (Rect{310, 57, 315, out.inputRow.top}));
    EXPECT_EQ(out.occupantList, (Rect{317, 60, 497, out.inputRow.top}));
    EXPECT_EQ(out.page, (Rect{3, 60, 500 - 189 - 3, out.inputRow.top}));
    EXPECT_EQ(out.grip, (Rect{485, 285, 497, 297}));

    in.gripWidth = 0;
    in.occupantListShown = false;
    const ChatLayout plain = computeChatLayout(in);
    EXPECT_TRUE(plain.grip.isEmpty());
    EXPECT_TRUE(plain.splitter.isEmpty());
    EXPECT_EQ(plain.page.right, 497);
}

TEST(ChatLayoutTest, TheSplitterHoldsTheListBetween160AndWhatLeavesThePage160) {
    struct Case {
        int width;
        int dragX;
        int x;
        int result;
        int dragXAfter;
    };
    const Case cases[] = {
        {180, 300, 250, 230, 250},  // 50 to the left widens the list by 50
        {180, 300, 320, 160, 320},  // exactly 160 is allowed
        {180, 300, 330, 160, 300},  // narrower than 160: held, the drag point stays
        {180, 300, 100, 325, 300},  // 500 - 175
        {180, 300, 315, 165, 315},
    };
    for (const Case& c : cases) {
        int dragX = c.dragX;
        EXPECT_EQ(dragOccupantListWidth(c.width, dragX, c.x, 500), c.result) << c.x;
        EXPECT_EQ(dragX, c.dragXAfter) << c.x;
    }
}

}  // namespace
}  // namespace quorvalen
