/*
 * Turns one contact into a row that can be measured, painted and clicked. setTexts copies the
 * contact's texts and picks its pictures, then has layout work out the rectangles that draw,
 * onMouseMove and hitTest read. The row is a snapshot: a new name, status or presence shows after
 * the next setTexts, whereas the invitation flag is read from the contact on each layout, draw and
 * hit test. Rectangles count from the row's own top left corner, so pointer positions have to be
 * given that way too.
 */
#include "ui/views/ContactItem.h"

#include "app/ElementAvatar.h"
#include "app/PresenceShow.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/Canvas.h"

#include <QSize>

namespace quorvalen {

namespace {

constexpr unsigned kInvitationIcon = 5006;
constexpr unsigned kCallImage = 5014;
constexpr unsigned kCallImageHover = 5015;
constexpr unsigned kChatOpenIcon = 5029;
constexpr unsigned kChatUnreadIcon = 5030;
constexpr unsigned kInlineButton = 5046;
constexpr unsigned kInlineButtonHover = 5047;
constexpr unsigned kInlineButtonPressed = 5048;
constexpr unsigned kRoleParticipant = 5169;
constexpr unsigned kRoleVisitor = 5170;
constexpr unsigned kRoleModerator = 5171;
constexpr int kTextInvitation = 99;
constexpr int kTextInvitationQuestion = 100;
constexpr int kNetworkOccupant = 11;
constexpr uint32_t kInvitationFill = 0xC3D9FF;
constexpr uint32_t kInvitationFillSelected = 0xB9D0F9;
constexpr uint32_t kSelectedFillWhiteTheme = 0xD6D9E5;
constexpr uint32_t kSeparatorWhiteTheme = 0xF0F0F0;

/// Half of what a is larger than b, 0 when it is not.
int centre(int a, int b) { return b < a ? (a - b) / 2 : 0; }

// A missing picture gives an empty rectangle at 0, so whatever is placed after it starts from
// there: without a status icon the texts begin at x 6.
Rect placed(const Image* image, int x, int y) {
    return image != nullptr ? Rect{x, y, x + image->width(), y + image->height()} : Rect{};
}

bool whiteTheme() { return sysColorRgb(SystemColor::Window) == 0xFFFFFF; }

uint32_t separatorColour() {
    return whiteTheme() ? kSeparatorWhiteTheme : sysColorRgb(SystemColor::ButtonShadow);
}

Button inlineButton(int command, const char16_t* text) {
    Button button(command, String(text));
    button.backgrounds = {getImage(kInlineButton), getImage(kInlineButtonHover), getImage(kInlineButtonPressed)};
    return button;
}

/// The button state the pointer gives: 0 outside, 2 when the press started inside too, else 1.
int pointerState(const Rect& rect, int x, int y, int downX, int downY) {
    if (!rect.contains(x, y)) {
        return 0;
    }
    // A press that began elsewhere and was dragged in stays at 1, so the target looks hovered and
    // not pressed.
    return rect.contains(downX, downY) ? 2 : 1;
}

}  // namespace

ContactItem::ContactItem(RosterElement* contact, bool showPictures, bool googleWording)
    : acceptButton_(inlineButton(kCommandAccept, u"yes")),
      refuseButton_(inlineButton(kCommandRefuse, u"no")),
      showPictures_(showPictures),
      googleWording_(googleWording),
      font_(FontRef::get(9)) {
    if (contact != nullptr) {
        contact->addRef();
        contact_ = RosterElementContainer(contact);
    }
    // rowWidth_ is still 0 here, so this lays the row out for width 0; the rectangles become
    // useful once layout has been given the real width.
    setTexts();
}

void ContactItem::setTexts() {
    const RosterElement* c = contact_.get();
    if (c == nullptr) {
        return;
    }
    inviteText_ = FormattedText();
    if (c->invitation) {
        inviteText_.append(c->jid + String(u" ") + getLangString(kTextInvitationQuestion), 0x000000, font_);
    }
    name_ = c->name;
    sortName_ = name_.toLowerCase();
    if (c->invitation) {
        statusText_ = getLangString(kTextInvitation);
    } else if (c->statusText.isEmpty()) {
        statusText_ = presenceShowText(c->show, googleWording_, getLangString);
    } else {
        statusText_ = c->statusText;
        statusText_.newlinesToSpaces();
    }

    const bool knownShow = c->show >= 0 && c->show <= 6;
    // Tested before the invitation and chat cases, so such a contact keeps its presence icon even
    // with a chat open. A show value outside 0 to 6 gets no icon.
    if (c->network == kNetworkOccupant) {
        statusIcon_ = knownShow ? getImage(presenceShowIcon(c->show)) : nullptr;
    } else if (c->invitation) {
        statusIcon_ = getImage(kInvitationIcon);
    } else if (c->chatOpen) {
        statusIcon_ = getImage(c->unread ? kChatUnreadIcon : kChatOpenIcon);
    } else {
        statusIcon_ = knownShow ? getImage(presenceShowIcon(c->show)) : nullptr;
    }

    avatar_ = nullptr;
    // setTexts runs again on a live row, so the pictures and the command go back to none before
    // they are chosen; a contact that no longer takes voice calls loses its button and its command
    // together.
    callImage_ = callImageHover_ = callImagePressed_ = nullptr;
    callCommand_ = 0;
    if (!c->invitation) {
        if (showPictures_) {
            const ElementAvatar avatar(*c);
            avatar_ = AvatarStore::instance().getContactAvatarImage(kAvatarSmall, &avatar, true);
        }
        if (c->voice) {
            callImage_ = getImage(kCallImage);
            callImageHover_ = callImagePressed_ = getImage(kCallImageHover);
            callCommand_ = kCommandCall;
        }
    }

    roleIcon_ = nullptr;
    if (c->network == kNetworkOccupant) {
        switch (c->role) {
        case 1: roleIcon_ = getImage(kRoleVisitor); break;
        case 2: roleIcon_ = getImage(kRoleParticipant); break;
        case 3: roleIcon_ = getImage(kRoleModerator); break;
        default: break;
        }
    }
    // The width is the same but text widths and pictures may differ, and layout returns at once
    // for a width it already knows; -1 makes it compute again.
    laidOutWidth_ = -1;
    layout(rowWidth_);
}

void ContactItem::layout(int width) {
    if (width == laidOutWidth_) {
        return;
    }
    laidOutWidth_ = width;
    rowWidth_ = width;
    const bool invitation = contact_ && contact_->invitation;
    // Has to be set before the two helpers run: layoutNormal centres within this height, while
    // layoutInvitation replaces it with the height its question and buttons need.
    rowHeight_ = invitation ? kInvitationHeight : kRowHeight;
    // Cleared because the helpers fill different sets: a row that turns into an invitation must
    // not keep the call or name rectangle of its normal form.
    statusIconRect_ = avatarRect_ = callRect_ = nameRect_ = statusRect_ = roleRect_ = Rect{};
    const int tm = font_.height();
    if (invitation) {
        layoutInvitation(width, tm);
    } else {
        layoutNormal(width, tm);
    }
}

void ContactItem::layoutInvitation(int width, int tm) {
    if (statusIcon_ != nullptr) {
        statusIconRect_ = placed(statusIcon_, 6, 3 + centre(tm, statusIcon_->height()));
    }
    // Leaves 6 pixels after the icon and 6 at the right edge: with a width of 300 and an icon
    // ending at 22 the question gets 266, from 28 to 294. The height goes in as 0 and is read back
    // after the layout.
    QSize size(width - statusIconRect_.right - 12, 0);
    inviteText_.layout(&size);
    const Rect text{statusIconRect_.right + 6, 3, width - 6, 3 + size.height()};
    inviteText_.setRect(text);

    const QSize accept = acceptButton_.measure();
    acceptButton_.rect = {text.left, text.bottom + 3, text.left + accept.width(), text.bottom + 3 + accept.height()};
    const QSize refuse = refuseButton_.measure();
    const int refuseLeft = acceptButton_.rect.right + 7;
    refuseButton_.rect = {refuseLeft, acceptButton_.rect.top, refuseLeft + refuse.width(),
                          acceptButton_.rect.top + refuse.height()};
    rowHeight_ = acceptButton_.rect.bottom + 3;
    separatorRect_ = {0, rowHeight_ - 1, width, rowHeight_ - 1};
}

void ContactItem::layoutNormal(int width, int tm) {
    // Name line, 3 pixels of gap, status line. With a font height of 15 the block is 33 and starts
    // at (43 - 33) / 2 = 5, so the status line runs from 23 to 38; a block taller than the row
    // starts at 0.
    const int block = 2 * tm + 3;
    const int blockTop = centre(rowHeight_, block);
    if (statusIcon_ != nullptr) {
        statusIconRect_ = placed(statusIcon_, 6, blockTop + centre(tm, statusIcon_->height()));
    }
    if (avatar_ != nullptr) {
        avatarRect_ =
            placed(avatar_, width - 42 + centre(40, avatar_->width()), centre(rowHeight_, avatar_->height()));
    }
    if (callImage_ != nullptr) {
        // With pictures on, room for the avatar is kept even for a contact without one, so the
        // call buttons line up down the list. A button 20 wide in a row of 300 stands at 232, or
        // at 278 with pictures off.
        const int x = showPictures_ ? width - callImage_->width() - 48 : width - callImage_->width() - 2;
        callRect_ = placed(callImage_, x, blockTop + centre(tm, callImage_->height()));
    }

    const int x0 = statusIconRect_.right + 6;
    const int limit = callImage_ != nullptr ? callRect_.left : avatar_ != nullptr ? avatarRect_.left : width;
    nameSpace_ = limit - x0 - 6;
    const int nameWidth = font_.width(name_);
    nameRect_ = {x0, blockTop, x0 + (nameWidth <= nameSpace_ ? nameWidth : nameSpace_), blockTop + tm};

    const int statusTop = blockTop + tm + 3;
    int statusSpace = nameSpace_;
    // A call picture that ends above the status line leaves that line free, so the status may run
    // under it to its right edge. With the block at 5 and a font height of 15, a picture 13 high
    // covers 6 to 19 and the status starts at 23.
    if (callImage_ != nullptr && callRect_.bottom <= statusTop) {
        statusSpace = callRect_.right - x0;
    }
    const int statusWidth = font_.width(statusText_);
    statusRect_ = {x0, statusTop, x0 + (statusWidth <= statusSpace ? statusWidth : statusSpace), statusTop + tm};

    if (roleIcon_ != nullptr) {
        roleRect_ = placed(roleIcon_, (statusRect_.left - roleIcon_->width()) / 2,
                           statusRect_.top + centre(tm, roleIcon_->height()));
    }
    separatorRect_ = {6, rowHeight_ - 1, width - 2, rowHeight_ - 1};
}

void ContactItem::draw(Canvas& canvas, bool selected) {
    const bool invitation = contact_ && contact_->invitation;
    const bool white = whiteTheme();
    const int flags = Canvas::AnchorLeft | Canvas::AnchorTop;
    if (invitation) {
        canvas.setColor(selected ? kInvitationFillSelected : kInvitationFill);
        canvas.fillRect(0, 0, rowWidth_, rowHeight_);
        canvas.drawImage(statusIcon_, statusIconRect_.left, statusIconRect_.top, flags);
        inviteText_.paint(canvas);
        acceptButton_.paint(canvas);
        refuseButton_.paint(canvas);
        canvas.setColor(separatorColour());
        canvas.fillRect(separatorRect_.left, separatorRect_.top, separatorRect_.width(), 1);
        return;
    }

    if (selected) {
        canvas.setColor(white ? kSelectedFillWhiteTheme : sysColorRgb(SystemColor::Highlight));
        canvas.fillRect(0, 0, rowWidth_, rowHeight_);
    }
    canvas.drawImage(statusIcon_, statusIconRect_.left, statusIconRect_.top, flags);
    canvas.drawImage(avatar_, avatarRect_.left, avatarRect_.top, flags);
    const Image* call = callImage_;
    // The hover and pressed pictures need a selected row; in an unselected one the plain picture
    // stays, whatever callState_ says.
    if (selected && callState_ == 1 && callImageHover_ != nullptr) {
        call = callImageHover_;
    } else if (selected && callState_ == 2 && callImagePressed_ != nullptr) {
        call = callImagePressed_;
    }
    canvas.drawImage(call, callRect_.left, callRect_.top, flags);
    canvas.drawImage(roleIcon_, roleRect_.left, roleRect_.top, flags);
    if (!selected) {
        canvas.setColor(separatorColour());
        canvas.fillRect(separatorRect_.left, separatorRect_.top, separatorRect_.width(), 1);
    }

    // In the white theme the selected fill is pale, so the texts keep their ordinary colours; on
    // the system highlight colour they need its matching text colour.
    const bool highlightText = selected && !white;
    canvas.setFont(font_);
    if (!name_.isEmpty()) {
        canvas.setColor(sysColorRgb(highlightText ? SystemColor::HighlightText : SystemColor::WindowText));
        canvas.drawTextInRect(nameRect_, name_);
    }
    if (!statusText_.isEmpty()) {
        canvas.setColor(sysColorRgb(highlightText ? SystemColor::HighlightText : SystemColor::GrayText));
        canvas.drawTextInRect(statusRect_, statusText_);
    }
}

bool ContactItem::onMouseMove(int x, int y, int downX, int downY) {
    const int call = pointerState(callRect_, x, y, downX, downY);
    const int accept = pointerState(acceptButton_.rect, x, y, downX, downY);
    const int refuse = pointerState(refuseButton_.rect, x, y, downX, downY);
    const bool changed = call != callState_ || accept != acceptButton_.state || refuse != refuseButton_.state;
    callState_ = call;
    acceptButton_.state = accept;
    refuseButton_.state = refuse;
    return changed;
}

int ContactItem::hitTest(int x, int y, int downX, int downY) {
    const bool invitation = contact_ && contact_->invitation;
    // The press and the current position must lie in the same target, so dragging off the button
    // before letting go cancels the click. callCommand_ is 0 for invitations and for contacts
    // without voice.
    if (callCommand_ != 0 && callRect_.contains(x, y) && callRect_.contains(downX, downY)) {
        return callCommand_;
    }
    // layout does not clear the button rectangles, so once an invitation has been answered this
    // test keeps the old ones from being hit.
    if (invitation) {
        for (const Button* button : {&acceptButton_, &refuseButton_}) {
            if (button->rect.contains(x, y) && button->rect.contains(downX, downY)) {
                return button->commandId;
            }
        }
    }
    return 0;
}

}  // namespace quorvalen
