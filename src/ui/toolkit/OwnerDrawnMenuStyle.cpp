/*
 * Adapts the application's style to a menu that measures and paints its own entries. Qt asks it
 * for sizes, margins and behaviour during layout and use; a few answers are fixed here, entry
 * sizes come from the menu, and the rest go to the proxied style.
 */
#include "OwnerDrawnMenuStyle.h"

#include "ui/toolkit/OwnerDrawnMenu.h"

#include <QStyleOptionMenuItem>

namespace quorvalen {

QSize OwnerDrawnMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                            const QWidget* widget) const {
    // Both casts give null for a null or unrelated object, and such requests fall through to the
    // ordinary style.
    const auto* menu = dynamic_cast<const OwnerDrawnMenu*>(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type == CT_MenuItem && menu != nullptr && item != nullptr) {
        // The desktop's menus give every owner-drawn entry a check mark's width more than it asked for, which
        // keeps labels off the right edge.
        return menu->measure(*item) + QSize(menu->checkWidth(), 0);
    }
    if (type == CT_Menu) {
        return size;
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int OwnerDrawnMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
    // With a frame of 1 and a vertical margin of 2, the first entry starts at x = 1, y = 3, clear
    // of the frame the menu paints.
    switch (metric) {
        case PM_MenuPanelWidth:
            return 1;
        case PM_MenuHMargin:
            return 0;
        case PM_MenuVMargin:
            return kVerticalMargin;
        case PM_MenuDesktopFrameWidth:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int OwnerDrawnMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                   QStyleHintReturn* returnData) const {
    // Disabled entries cannot become active, and the menu closes without a flash or fade. Mouse
    // tracking lets the entry under the pointer become active with no button held.
    switch (hint) {
        case SH_Menu_AllowActiveAndDisabled:
        case SH_Menu_FlashTriggeredItem:
        case SH_Menu_FadeOutOnHide:
            return 0;
        case SH_Menu_MouseTracking:
            return 1;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
}

}  // namespace quorvalen
