#pragma once

#include "base/String.h"
#include "base/Vector.h"
#include "ui/toolkit/Button.h"

namespace quorvalen {

/// Commands of the main window's buttons.
enum MainButtonCommand : int {
    kCommandMainMenu = 55100,
    kCommandAdd = 55103,
    kCommandView = 55104,
    kCommandDialPad = 55112,
    kCommandBuyCredits = 55217,
    kCommandChatRooms = 55301,
    kCommandHiddenSpot = 55405,
};

/// The lower row: a gap, "Add", a gap, "View" (its icon at the right), a spring and the "Chat rooms" link.
/// UI thread (fonts, pictures and the desktop's colours).
Vector<Button> lowerButtonRow();

/// The upper row: the "Dial pad" link, a spring, then "Buy credits": grey and disabled while there is no
/// personal page, else a link after the balance label.
Vector<Button> upperButtonRow(const String& personalPageUrl, const String& balanceText);

/// The balance as the row shows it: "$" + the balance, or "-$" + the rest of it when it starts with "-".
String balanceLabel(const String& balanceText);

}  // namespace quorvalen
