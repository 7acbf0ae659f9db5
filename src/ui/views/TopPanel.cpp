/*
 * Paints the logo strip and turns clicks into reports to one listener. The menu button sits in a
 * child row that calls back into onButtonClicked, while the hidden spot is hit-tested here on the
 * mouse press and goes out through the same listener call. Resizing places the logo and the row;
 * painting only reads the stored place.
 */
#include "ui/views/TopPanel.h"

#include "app/TopPanelListener.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/Button.h"
#include "ui/toolkit/ButtonsPanel.h"

#include <QMouseEvent>
#include <QPainter>

namespace quorvalen {

namespace {

constexpr unsigned kLogoImage = 5017;
constexpr unsigned kMenuImage = 5155;
constexpr unsigned kMenuHotImage = 5154;

}  // namespace

TopPanel::TopPanel(QWidget* parent, TopPanelListener* listener) : QWidget(parent), listener_(listener) {
    setObjectName(QStringLiteral("topPanel"));
    // Qt no longer erases the background, so paintEvent has to fill the strip itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    menuPanel_ = new ButtonsPanel(this, this);
    menuPanel_->setObjectName(QStringLiteral("menuButtonPanel"));
    menuPanel_->margins = Rect{0, 0, 0, 0};
    Button menu(kMenuCommand, String(), getImage(kMenuImage), getImage(kMenuHotImage));
    menu.noBackground = true;
    menu.padding.left = 0;
    menu.padding.right = 0;
    menuPanel_->setButtons({menu});
    menuPanel_->show();
    hide();
}

void TopPanel::onButtonClicked(ButtonsPanel* panel, Button* button) {
    if (listener_ != nullptr && button != nullptr) {
        listener_->onTopPanelButton(panel, *button);
    }
}

void TopPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (const Image* logo = getImage(kLogoImage)) {
        logoRect_ = Rect{5, 5, 5 + logo->width(), 5 + logo->height()};
    }
    if (const Image* menu = getImage(kMenuHotImage)) {
        // The hot picture alone sets the row's size. In a strip 300 wide, a picture 20 wide puts
        // it at x 275.
        menuPanel_->setGeometry(width() - menu->width() - 5, 5, menu->width(), menu->height());
    }
}

void TopPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRegion area(rect());
    excludeChildWindows(this, area);
    painter.setClipRegion(area);
    painter.fillRect(rect(), QColor(QRgb(sysColorRgb(SystemColor::Window))));
    if (const Image* logo = getImage(kLogoImage)) {
        painter.drawImage(QPoint(logoRect_.left, logoRect_.top), logo->bitmap());
    }
}

void TopPanel::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Both ends of the ranges count: x 100 and 114 hit, 99 and 115 miss.
    if (event->button() != Qt::LeftButton || at.x() < 100 || at.x() > 114 || at.y() < 33 || at.y() > 50) {
        return;
    }
    if (listener_ != nullptr) {
        // The button lives only until this handler returns, so a listener must not keep a
        // reference to it.
        const Button spot(kHiddenSpotCommand);
        listener_->onTopPanelButton(menuPanel_, spot);
    }
}

}  // namespace quorvalen
