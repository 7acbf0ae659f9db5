#include "Caption.h"

#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/CaptionListener.h"
#include "ui/toolkit/ResizeByHand.h"
#include "ui/toolkit/ScreenGeometry.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr unsigned kClose = 5010;
constexpr unsigned kCloseHover = 5011;
constexpr unsigned kClosePressed = 5034;
constexpr unsigned kMinimize = 5018;
constexpr unsigned kMinimizeHover = 5019;
constexpr unsigned kMinimizePressed = 5035;
constexpr unsigned kStripFlat = 5031;
constexpr unsigned kStripSkin = 5032;
constexpr unsigned kStripFlatInactive = 5033;
constexpr unsigned kStripSkinInactive = 5036;

constexpr int kEdge = 4;
constexpr int kButtonTop = 5;
constexpr int kOneLineHeight = 24;
constexpr int kTwoLineHeight = 35;

constexpr uint32_t kTitleColour = 0x14316B;
constexpr uint32_t kTitleInactiveColour = 0x6B7365;
constexpr uint32_t kSubtitleColour = 0x646E70;

/// The shapes of the window's two top corners: the skin strip's corner parts less their key-coloured
/// pixels (the key is the strip's top-left pixel). Made once for the process, with the first caption.
struct CornerRegions {
    std::optional<QRegion> left;
    std::optional<QRegion> right;
    int leftWidth = 0;
    int rightWidth = 0;
};

const CornerRegions& cornerRegions() {
    static const CornerRegions regions = [] {
        CornerRegions made;
        const Image* strip = getImage(kStripSkin);
        if (strip == nullptr) {
            return made;
        }
        uint32_t key = 0xFF000000;
        if (!strip->pixel(0, 0, key)) {
            key = 0xFF000000;
        }
        if (const Image* left = strip->part(Image::TopLeft); left != nullptr) {
            made.left = regionFromColorKey(left, key);
            made.leftWidth = left->width();
        }
        if (const Image* right = strip->part(Image::TopRight); right != nullptr) {
            made.right = regionFromColorKey(right, key);
            made.rightWidth = right->width();
        }
        return made;
    }();
    return regions;
}

int pictureWidth(const Image* picture) {
    return picture == nullptr ? 0 : picture->width();
}

int pictureHeight(const Image* picture) {
    return picture == nullptr ? 0 : picture->height();
}

int buttonState(const Rect& button, int x, int y, int pressX, int pressY) {
    if (!button.contains(x, y)) {
        return Caption::StateNormal;
    }
    return button.contains(pressX, pressY) ? Caption::StatePressed : Caption::StateHover;
}

const Image* statePicture(int state, unsigned normal, unsigned hover, unsigned pressed) {
    return getImage(state == Caption::StatePressed ? pressed : state == Caption::StateHover ? hover : normal);
}

}  // namespace

Caption::Caption(QWidget* parent, CaptionListener* listener)
    : QWidget(parent), listener_(listener), titleFont_(defaultBoldFont()), subtitleFont_(defaultFont()) {
    setObjectName(QStringLiteral("Caption"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setGeometry(0, 0, 0, 0);
    hide();
    cornerRegions();
}

Caption::~Caption() = default;

void Caption::layout() {
    const int w = width();
    const int h = height();
    const Image* close = getImage(kClose);
    const int closeLeft = w - pictureWidth(close) - 8;
    closeRect_ =
        Rect{closeLeft, kButtonTop, closeLeft + pictureWidth(close), kButtonTop + pictureHeight(close)};
    int buttonsLeft = closeLeft;
    if (showMinimize) {
        const Image* minimize = getImage(kMinimize);
        const int right = closeLeft - 2;
        minimizeRect_ =
            Rect{right - pictureWidth(minimize), kButtonTop, right, kButtonTop + pictureHeight(minimize)};
        buttonsLeft = minimizeRect_.left;
    } else {
        minimizeRect_ = Rect{};
    }

    const int titleHeight = titleFont_.height();
    titleRect_ = Rect{icon != nullptr ? 27 : 13, kButtonTop, buttonsLeft - 5, kButtonTop + titleHeight};
    subtitleRect_ = lineMode == TwoLines ? Rect{titleRect_.left, titleRect_.bottom, titleRect_.right,
                                                titleRect_.bottom + subtitleFont_.height()}
                                         : Rect{};
    if (icon != nullptr) {
        const int iconHeight = icon->height();
        int top = kButtonTop;
        if (iconHeight > titleHeight) {
            top = (h - iconHeight) / 2;
        } else if (iconHeight < titleHeight) {
            top = (titleHeight - iconHeight) / 2 + kButtonTop;
        }
        const int right = titleRect_.left - 6;
        iconRect_ = Rect{right - icon->width(), top, right, top + iconHeight};
    } else {
        iconRect_ = Rect{};
    }
    update();
}

void Caption::setTitle(const String& title) {
    if (title != title_) {
        title_ = title;
        update();
    }
}

void Caption::setSubtitle(const String& subtitle) {
    if (subtitle != subtitle_) {
        subtitle_ = subtitle;
        update();
    }
}

void Caption::setActive(bool active) {
    if (active != active_) {
        active_ = active;
        update();
    }
}

std::optional<QRegion> Caption::createWindowRegion() const {
    if (regionMode == RegionSkin) {
        const CornerRegions& corners = cornerRegions();
        if (!corners.left || !corners.right) {
            return std::nullopt;
        }
        const int w = width();
        QRegion region(QRect(corners.leftWidth, 0, w - corners.leftWidth - corners.rightWidth, height()));
        region += *corners.left;
        region += corners.right->translated(w - corners.rightWidth, 0);
        return region;
    }
    if (regionMode == RegionFlat) {
        return QRegion(rect());
    }
    return std::nullopt;
}

Qt::Edges Caption::hitTest(int x, int y) const {
    // A caption that is all its parent shows may lie on its window's top or bottom edge: the window grows
    // from there (a stack can always be made taller by its edges).
    const Qt::Edges window = listener_ != nullptr ? listener_->captionWindowEdges() : Qt::Edges();
    if ((window & Qt::TopEdge) && y < kEdge) {
        return Qt::TopEdge;
    }
    if ((window & Qt::BottomEdge) && y >= height() - kEdge) {
        return Qt::BottomEdge;
    }
    if (!resizable) {
        return {};
    }
    if (regionMode == RegionSkin && lineMode == OneLine && y < kEdge) {
        return Qt::TopEdge;
    }
    if (x < kEdge) {
        return Qt::LeftEdge;
    }
    if (x >= width() - kEdge) {
        return Qt::RightEdge;
    }
    return {};
}

void Caption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas canvas(painter, rect());
    const int w = width();
    const int stripHeight = lineMode == TwoLines ? kTwoLineHeight : kOneLineHeight;
    const Image* strip = regionMode == RegionFlat ? getImage(active_ ? kStripFlat : kStripFlatInactive)
                                                  : getImage(active_ ? kStripSkin : kStripSkinInactive);
    canvas.drawSkinImage(strip, 0, 0, w, stripHeight);

    if (showMinimize) {
        canvas.drawImage(statePicture(minimizeState_, kMinimize, kMinimizeHover, kMinimizePressed),
                         minimizeRect_.left, minimizeRect_.top, Canvas::AnchorTop | Canvas::AnchorLeft);
    }
    canvas.drawImage(statePicture(closeState_, kClose, kCloseHover, kClosePressed), closeRect_.left,
                     closeRect_.top, Canvas::AnchorTop | Canvas::AnchorLeft);
    canvas.drawImage(icon, iconRect_.left, iconRect_.top, Canvas::AnchorTop | Canvas::AnchorLeft);

    canvas.setFont(titleFont_);
    canvas.setColor(active_ ? kTitleColour : kTitleInactiveColour);
    canvas.drawTextInRect(titleRect_, title_);
    if (lineMode == TwoLines) {
        canvas.setFont(subtitleFont_);
        canvas.setColor(kSubtitleColour);
        canvas.drawTextInRect(subtitleRect_, subtitle_);
    }
}

void Caption::resizeEvent(QResizeEvent*) {
    layout();
}

void Caption::updateHover(int x, int y) {
    const int minimize = showMinimize ? buttonState(minimizeRect_, x, y, pressX_, pressY_) : StateNormal;
    const int close = buttonState(closeRect_, x, y, pressX_, pressY_);
    if (minimize != minimizeState_ || close != closeState_) {
        minimizeState_ = minimize;
        closeState_ = close;
        update();
    }
}

void Caption::updateCursor(int x, int y) {
    const Qt::Edges edge = hitTest(x, y);
    if (edge == Qt::TopEdge || edge == Qt::BottomEdge) {
        setCursor(Qt::SizeVerCursor);
    } else if (edge != Qt::Edges()) {
        setCursor(Qt::SizeHorCursor);
    } else {
        unsetCursor();
    }
}

void Caption::mouseMoveEvent(QMouseEvent* event) {
    if ((dragging_ || resizing_ != Qt::Edges()) && !(event->buttons() & Qt::LeftButton)) {
        forgetPress();  // the press ended where its release did not reach the caption
    }
    const QPoint global = event->globalPosition().toPoint();
    if (resizing_ != Qt::Edges()) {
        resizeByHand(global);
        return;
    }
    // While dragging, the point counts from where the caption is now, which the last move may have shifted:
    // each move takes the parent by the distance the pointer has gone from the press point. "Now" is where
    // the program put the window; the window system's reports (which mapFromGlobal follows) reach it only a
    // moment later, and a move counted from those would carry the window past the pointer by the move before.
    const QPoint point = dragging_ ? global - screenGeometry(*this).topLeft() : event->position().toPoint();
    updateHover(point.x(), point.y());
    if (!dragging_) {
        updateCursor(point.x(), point.y());
        return;
    }
    if (point == QPoint(pressX_, pressY_)) {
        return;
    }
    const int dx = point.x() - pressX_;
    const int dy = point.y() - pressY_;
    const QPointer<Caption> alive(this);
    const bool allowed = listener_ == nullptr || listener_->onCaptionDrag(dx, dy);
    if (alive && allowed && parentWidget() != nullptr) {
        parentWidget()->move(parentWidget()->pos() + QPoint(dx, dy));
    }
}

void Caption::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);  // other buttons go on to the parent
        return;
    }
    const QPoint point = event->position().toPoint();
    const Qt::Edges edge = hitTest(point.x(), point.y());
    QWidget* parent = parentWidget();
    if (edge != Qt::Edges() && parent != nullptr) {
        // An edge of the top-level window the caption lies on resizes that window; another one its parent.
        const bool windowEdge = listener_ != nullptr && (listener_->captionWindowEdges() & edge) == edge &&
                                (edge & (Qt::TopEdge | Qt::BottomEdge));
        QWidget* target = windowEdge ? parent->window() : parent;
        QWindow* window = target->isWindow() ? target->windowHandle() : nullptr;
        if (window == nullptr || !window->startSystemResize(edge)) {
            resizing_ = edge;
            resizeTarget_ = target;
            resizePress_ = event->globalPosition().toPoint();
            // On the screen: a parent docked in a stack moves with it while its edge is dragged.
            resizeStart_ = screenGeometry(*target);
        }
        return;
    }
    pressX_ = point.x();
    pressY_ = point.y();
    updateHover(point.x(), point.y());
    // The pointer stays with the caption until the release (Qt grabs it for the pressed widget).
    dragging_ = !isOnButton(point.x(), point.y());
}

bool Caption::isOnButton(int x, int y) const {
    return (showMinimize && minimizeRect_.contains(x, y)) || closeRect_.contains(x, y);
}

void Caption::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
    }
    // The first click of the two did what a click does: a second one would undo it (open a chat the first
    // folded, fold the one it opened). The release that follows finds no press of its own and does nothing.
}

void Caption::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);  // other buttons go on to the parent
        return;
    }
    if (resizing_ != Qt::Edges()) {
        resizing_ = {};
        resizeTarget_ = nullptr;
        return;
    }
    if (pressX_ < 0 && pressY_ < 0) {
        return;  // pressed somewhere else (a resize edge handed to the window manager)
    }
    // Where the window system saw the release in the window, which is where the user sees it: a window the
    // program has just moved may not be there yet.
    const QPoint point = event->position().toPoint();
    const bool minimizeClick = showMinimize && minimizeRect_.contains(pressX_, pressY_) &&
                               minimizeRect_.contains(point.x(), point.y());
    const bool closeClick =
        closeRect_.contains(pressX_, pressY_) && closeRect_.contains(point.x(), point.y());
    const QPointer<Caption> alive(this);
    const QPointer<QWidget> parent(parentWidget());
    if (minimizeClick) {
        minimizePending_ = true;
        QMetaObject::invokeMethod(
            this, [this] { minimizePending_ = false; }, Qt::QueuedConnection);
        if ((listener_ == nullptr || listener_->onCaptionMinimize()) && parent != nullptr) {
            parent->showMinimized();
        }
    } else if (closeClick) {
        if (parent != nullptr) {
            QWidget* target = parent.data();
            closePending_ = true;
            QMetaObject::invokeMethod(
                target,
                [target, alive] {
                    if (alive) {
                        alive->closePending_ = false;
                    }
                    target->close();
                },
                Qt::QueuedConnection);
        }
    } else if (listener_ != nullptr) {
        listener_->onCaptionClick();
    }
    if (!alive) {
        return;  // the listener closed the window this caption belonged to
    }
    dragging_ = false;
    pressX_ = -1;
    pressY_ = -1;
    updateHover(point.x(), point.y());
    updateCursor(point.x(), point.y());
}

void Caption::carryDragTo(QPoint point) {
    if (dragging_) {
        pressX_ = point.x();
        pressY_ = point.y();
    }
}

void Caption::forgetPress() {
    dragging_ = false;
    resizing_ = {};
    pressX_ = -1;
    pressY_ = -1;
    updateHover(-1, -1);
}

void Caption::leaveEvent(QEvent*) {
    if (!dragging_ && resizing_ == Qt::Edges()) {
        updateHover(-1, -1);
        unsetCursor();
    }
}

void Caption::resizeByHand(const QPoint& globalPoint) {
    QWidget* target = resizeTarget_ != nullptr ? resizeTarget_.data() : parentWidget();
    if (target == nullptr) {
        return;
    }
    setScreenGeometry(*target, resizedByHand(*target, resizeStart_, resizing_, globalPoint - resizePress_));
}

}  // namespace quorvalen
