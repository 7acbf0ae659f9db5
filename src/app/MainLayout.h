#pragma once

#include "ui/toolkit/Rect.h"

#include <optional>

namespace quorvalen {

/// What the main window's layout is computed from: the client size, the caption's line mode, the heights of
/// the skin pictures the rows are sized by (0 for a missing picture), the rows' margins and the login
/// panel's own size.
struct MainLayoutInput {
    int width = 0;
    int height = 0;
    bool twoLineCaption = false;
    int topImageHeight = 0;     ///< picture 5017, the logo strip
    int buttonImageHeight = 0;  ///< picture 5046, both button rows
    int searchImageHeight = 0;  ///< picture 5133, the search box
    /// Picture 5037, the size grip; none when it is missing.
    std::optional<Rect> gripImage;
    Rect upperMargins{5, 0, 5, 4};
    Rect lowerMargins{5, 4, 5, 2};
    Rect searchMargins{5, 0, 5, 5};
    int loginPanelWidth = 0;
    int loginPanelHeight = 0;
};

/// The places of the main window's parts, in client coordinates.
struct MainLayout {
    int captionHeight = 0;
    Rect caption;
    Rect topPanel;
    Rect statusPanel;
    Rect searchPanel;
    Rect upperButtons;
    Rect contactList;
    Rect lowerButtons;
    Rect loginPanel;
    /// The size grip; unset when there is no grip picture (the window keeps the grip it had).
    std::optional<Rect> grip;
    /// The part of the window below the caption; the window's shape is this joined with the caption's.
    Rect body;
};

/// Places the caption across the top, then from y = caption height at x = 3 and width W - 6: the logo
/// strip, the 51-pixel status panel, the search box, the upper button row and the contact list (which
/// takes what is left); the lower button row sits 3 pixels above the bottom, leaving room for the grip at
/// the bottom-right corner. The login panel keeps its size, centred below the status panel, cut to the
/// window. Pure; any thread.
MainLayout computeMainLayout(const MainLayoutInput& input);

}  // namespace quorvalen
