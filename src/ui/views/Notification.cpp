/*
 * Draws a small always-on-top toast with an optional picture, a title, a body text and a close
 * button, and passes clicks to its listener as command numbers. setBodyText turns the body into
 * formatted text, layoutToast measures it and stores the rectangles, and paintEvent draws from
 * those, so a changed body or picture needs a new layout before it is painted. The toast neither
 * hides nor deletes itself here; closing it is only reported.
 */
#include "ui/views/Notification.h"

#include "app/ToastStackView.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/toolkit/Canvas.h"
#include "ui/views/NotificationListener.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kCloseIcon = 5010;
constexpr unsigned kCloseHoverIcon = 5011;
constexpr uint32_t kBorderColour = 0x7B96C6;

}  // namespace

Notification::Notification(NotificationListener* listener)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      listener_(listener),
      bodyFont_(FontRef::get(9)),
      titleFont_(FontRef::get(9)) {
    setObjectName(QStringLiteral("Notification"));
    // Together with the window flag and the focus policy this keeps a new toast from taking the
    // keyboard away from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(sysColorRgb(SystemColor::Window)));
    setPalette(palette);
    setAutoFillBackground(true);

    closePanel_ = new ButtonsPanel(this, this);
    closePanel_->setObjectName(QStringLiteral("NotificationClose"));
    closePanel_->margins = Rect{0, 0, 0, 0};
    Button close(kToastClose, String(), getImage(kCloseIcon), getImage(kCloseHoverIcon));
    close.noBackground = true;
    close.padding = Rect{0, 0, 0, 0};
    Vector<Button> buttons;
    buttons.push_back(close);
    closePanel_->setButtons(buttons);
    closePanel_->show();
}

Notification::~Notification() = default;

void Notification::onButtonClicked(ButtonsPanel*, Button* button) {
    if (listener_ != nullptr) {
        listener_->onNotificationButton(this, button->commandId);
    }
}

void Notification::setBodyText(int maxLines) {
    // Started afresh, so a repeated call replaces the text instead of adding to it.
    bodyText_ = FormattedText();
    bodyText_.append(body_, sysColorRgb(SystemColor::WindowText), bodyFont_);
    bodyText_.setMaxLines(maxLines);
}

// With a size it measures: a width or height below 1 becomes kWidth or 100, and the height the
// content needs is returned for the caller to apply. With null it lays the content out in the
// current size, asks for a repaint and returns that size.
QSize Notification::layoutToast(const QSize* size) {
    int w = width();
    int h = height();
    if (size != nullptr) {
        w = size->width() < 1 ? kWidth : size->width();
        h = size->height() < 1 ? 100 : size->height();
    }
    pictureRect_ = Rect{};
    titleRect_ = Rect{};
    bodyRect_ = Rect{};
    int right = w - 7;
    if (const Image* close = getImage(kCloseIcon)) {
        closePanel_->setGeometry(w - close->width() - 7, 7, close->width(), close->height());
        right = w - close->width() - 7;
    }
    if (picture_ != nullptr) {
        // A box of at least 64 x 64 pixels, 11 from the edges.
        pictureRect_ = Rect{11, 11, std::max(75, picture_->width() + 11), std::max(75, picture_->height() + 11)};
    }
    // Without a picture the right edge of its box is 0, so the text starts at 8.
    titleRect_ = Rect{pictureRect_.right + 8, 14, right - 5, 14 + titleFont_.height()};
    bodyRect_ = Rect{titleRect_.left, titleRect_.bottom, w - 10, h - 7};
    // The width goes in as the limit for the text and the height comes back from the layout.
    QSize text(bodyRect_.width(), 0);
    bodyText_.layout(&text);
    bodyRect_.bottom = bodyRect_.top + text.height();
    bodyText_.setRect(bodyRect_);
    if (size == nullptr) {
        update();
        return QSize(w, h);
    }
    // A 48 x 48 picture gets a box ending at 75, so the toast is at least 86 high. With a 15 pixel
    // title ending at 29, a 60 pixel body needs 29 + 60 + 7 = 96 and wins.
    return QSize(w, std::max(titleRect_.bottom + text.height() + 7, pictureRect_.bottom + 11));
}

void Notification::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    QPainter painter(this);
    Canvas canvas(painter, rect());
    // The outermost ring keeps the window's own background; the panels paint themselves.
    canvas.setClip(QRect(1, 1, w - 2, h - 2));
    canvas.setColor(sysColorRgb(SystemColor::Window));
    canvas.fillRect(0, 0, w, h);
    if (picture_ != nullptr) {
        // Centred along each axis where the picture is smaller than its box.
        const int x = pictureRect_.left + std::max(0, (pictureRect_.width() - picture_->width()) / 2);
        const int y = pictureRect_.top + std::max(0, (pictureRect_.height() - picture_->height()) / 2);
        canvas.drawImage(picture_, x, y, Canvas::AnchorLeft | Canvas::AnchorTop);
    }
    canvas.setFont(titleFont_);
    canvas.setColor(0x000000);
    canvas.drawTextInRect(titleRect_, title_);
    bodyText_.paint(canvas);
    // A one-pixel frame one pixel inside the window's edge.
    canvas.setColor(kBorderColour);
    canvas.fillRect(1, 1, w - 2, 1);
    canvas.fillRect(1, h - 2, w - 2, 1);
    // The sides skip the rows that the top and bottom lines already cover: at a height of 100 they
    // run from 2 to 97.
    canvas.fillRect(1, 2, 1, h - 4);
    canvas.fillRect(w - 2, 2, 1, h - 4);
}

void Notification::resizeEvent(QResizeEvent*) { layoutToast(nullptr); }

void Notification::closeEvent(QCloseEvent* event) {
    // The stack decides what closing means; the window itself stays until the stack deletes it.
    event->ignore();
    if (listener_ != nullptr) {
        listener_->onNotificationButton(this, kToastClose);
    }
}

void Notification::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && listener_ != nullptr) {
        listener_->onNotificationButton(this, kToastBodyClick);
    }
}

}  // namespace quorvalen
