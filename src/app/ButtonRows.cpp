#include "app/ButtonRows.h"

#include "data/ImageTable.h"
#include "platform/SystemColors.h"

namespace quorvalen {

namespace {

Button gap() {
    Button button(0);
    button.kind = Button::Fixed;
    button.width = 7;
    return button;
}

Button spring() {
    Button button(0);
    button.kind = Button::Spring;
    return button;
}

/// A skinned button with an icon that changes under the pointer.
Button skinned(int command, const char16_t* text, unsigned icon, unsigned hoverIcon, int iconGap) {
    Button button(command, String(text), getImage(icon), getImage(hoverIcon));
    button.font = FontRef::get(9);
    button.padding = Rect{8, 0, 8, 0};
    button.backgrounds = {getImage(5046), getImage(5047), getImage(5048)};
    button.iconGap = iconGap;
    return button;
}

/// An underlined text in the colour of links, red while pressed, without a skin background.
Button link(int command, const char16_t* text) {
    Button button(command, String(text));
    const uint32_t hot = sysColorRgb(SystemColor::HotLight);
    button.noBackground = true;
    button.font = FontRef::get(9, FontUnderline);
    button.colors = {hot, hot, 0xFF0000};
    button.padding = Rect{0, 0, 0, 0};
    return button;
}

}  // namespace

Vector<Button> lowerButtonRow() {
    Vector<Button> row;
    row.push_back(gap());
    row.push_back(skinned(kCommandAdd, u"Add", 5027, 5028, 2));
    row.push_back(gap());
    Button view = skinned(kCommandView, u"View", 5012, 5013, 3);
    view.iconRight = true;
    row.push_back(view);
    row.push_back(spring());
    row.push_back(link(kCommandChatRooms, u"Chat rooms"));
    return row;
}

String balanceLabel(const String& balanceText) {
    if (balanceText.startsWith(u"-")) {
        return String(u"-$") + balanceText.substring(1);
    }
    return String(u"$") + balanceText;
}

Vector<Button> upperButtonRow(const String& personalPageUrl, const String& balanceText) {
    Vector<Button> row;
    Button dialPad = link(kCommandDialPad, u"Dial pad");
    dialPad.icon = getImage(5150);
    dialPad.hoverIcon = getImage(5095);
    row.push_back(dialPad);
    row.push_back(spring());
    Button credits = link(kCommandBuyCredits, u"Buy credits");
    credits.padding.left = 5;
    if (personalPageUrl.isEmpty()) {
        const uint32_t grey = sysColorRgb(SystemColor::GrayText);
        credits.font = FontRef::get(9);
        credits.colors = {grey, grey, grey};
        credits.enabled = false;
    } else {
        Button balance(0, balanceLabel(balanceText));
        balance.noBackground = true;
        balance.colors = {0, 0, 0};
        balance.padding = Rect{0, 0, 0, 0};
        balance.optional = true;
        balance.font = FontRef::get(9);
        row.push_back(balance);
    }
    row.push_back(credits);
    return row;
}

}  // namespace quorvalen
