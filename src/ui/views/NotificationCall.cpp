#include "ui/views/NotificationCall.h"

#include "app/ToastStackView.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "ui/toolkit/ButtonsPanel.h"

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kCallPicture = 5081;
constexpr unsigned kAnswerIcon = 5015;
constexpr unsigned kIgnoreIcon = 5038;
/// Its height is the answer row's.
constexpr unsigned kRowBackground = 5007;
/// What the toast keeps free at its right edge (the close button's margin), and what the body text keeps.
constexpr int kRightMargin = 7;
constexpr int kBodyRightMargin = 10;

}  // namespace

NotificationCall::NotificationCall(const RosterElementContainer& contact, NotificationListener* listener)
    : NotificationCall(contact, listener, kCallPicture, String(u"Incoming call from:")) {}

NotificationCall::NotificationCall(const RosterElementContainer& contact, NotificationListener* listener,
                                   unsigned picture, const String& title)
    : Notification(listener) {
    setObjectName(QStringLiteral("NotificationCall"));
    contact_ = contact;
    picture_ = getImage(picture);
    title_ = title;
    if (contact) {
        body_ = contact->name;
    }
    bodyFont_ = defaultBoldFont();
    setBodyText(1);

    answerPanel_ = new ButtonsPanel(this, this);
    answerPanel_->setObjectName(QStringLiteral("NotificationAnswer"));
    answerPanel_->margins = Rect{0, 0, 0, 0};
    Vector<Button> buttons;
    Button answer(kToastAnswer, String(u"Answer"), getImage(kAnswerIcon));
    answer.optional = false;
    buttons.push_back(answer);
    Button gap(0);
    gap.kind = Button::Fixed;
    gap.width = 7;
    buttons.push_back(gap);
    Button ignore(kToastIgnore, String(u"Ignore"), getImage(kIgnoreIcon));
    ignore.optional = false;
    buttons.push_back(ignore);
    answerPanel_->setButtons(buttons);
    answerPanel_->show();
}

QSize NotificationCall::layoutToast(const QSize* size) {
    const QSize asked = Notification::layoutToast(size);
    const Image* row = getImage(kRowBackground);
    // "Answer", the gap and "Ignore" need more than the text's width: the row ends at the toast's right
    // margin (the close button's) and starts left of the text as far as the buttons need, never over the
    // picture.
    int needed = 0;
    for (Button* button : answerPanel_->getButtons()) {
        needed += button->kind == Button::Fixed ? button->width : button->measure().width();
    }
    const int right = bodyRect_.right + kBodyRightMargin - kRightMargin;
    const int left = std::max(pictureRect_.right + 1, std::min(bodyRect_.left, right - needed));
    answerPanel_->setGeometry(left, bodyRect_.bottom + 6, right - left, row != nullptr ? row->height() : 0);
    return asked;
}

}  // namespace quorvalen
