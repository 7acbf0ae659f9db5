/*
 * Turns the client size, picture heights and margins into rectangles in a single calculation that
 * keeps no state. The row heights come first; the upper rows are then stacked down from the
 * caption, while the lower buttons and the grip are measured up from the bottom. The contact list
 * fills the gap between, so a change to a row's height must also reach its formula.
 */
#include "app/MainLayout.h"

#include <algorithm>

namespace quorvalen {

namespace {

Rect placed(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

}  // namespace

MainLayout computeMainLayout(const MainLayoutInput& in) {
    MainLayout out;
    const int w = in.width;
    const int h = in.height;
    const int captionH = in.twoLineCaption ? 35 : 24;
    const int topH = in.topImageHeight + 10;
    const int upperH = in.buttonImageHeight + in.upperMargins.top + in.upperMargins.bottom;
    const int lowerH = in.buttonImageHeight + in.lowerMargins.top + in.lowerMargins.bottom;
    const int searchH = in.searchImageHeight + in.searchMargins.top + in.searchMargins.bottom;
    const int statusH = 51;

    int gripW = 0;
    if (in.gripImage) {
        gripW = in.gripImage->width();
        const int gripH = in.gripImage->height();
        out.grip = Rect{w - gripW - 3, h - gripH - 3, w - 3, h - 3};
    }

    out.captionHeight = captionH;
    out.caption = {0, 0, w, captionH};
    out.topPanel = placed(3, captionH, w - 6, topH);
    out.statusPanel = placed(3, captionH + topH, w - 6, statusH);
    out.searchPanel = placed(3, captionH + topH + statusH, w - 6, searchH);
    out.upperButtons = placed(3, out.searchPanel.bottom, w - 6, upperH);
    // The 54 is the 51-pixel status panel plus the 3-pixel bottom gap, which makes the list end
    // exactly where the lower buttons begin, at h - lowerH - 3.
    out.contactList = placed(3, out.upperButtons.bottom, w - 6, h - searchH - lowerH - upperH - topH - captionH - 54);
    out.lowerButtons = placed(3, h - lowerH - 3, w - 6 - gripW, lowerH);

    const int x = std::max(3, (w - in.loginPanelWidth) / 2);
    const int y = std::max(captionH + topH + statusH, (h - in.loginPanelHeight - topH - captionH - 54) / 2);
    // With w = 200 and a panel 250 wide, x is 3 and the width becomes 191, so the panel ends at
    // 194, 6 pixels short of the edge.
    const int loginW = x + in.loginPanelWidth > w - 6 ? w - x - 6 : in.loginPanelWidth;
    const int loginH = y + in.loginPanelHeight > h - 6 ? h - y - 6 : in.loginPanelHeight;
    out.loginPanel = placed(x, y, loginW, loginH);

    out.body = {0, captionH, w, h};
    return out;
}

}  // namespace quorvalen
