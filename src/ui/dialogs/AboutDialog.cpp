/*
 * Shows the program's name, version and notice beside an optional picture. The constructor does
 * all the measuring: it places the controls, lays the text out in the space the picture leaves and
 * keeps the results, which `paintEvent` then only draws. Both ways out go through `endModal`, with
 * a result that tells OK from a dismissal.
 */
#include "ui/dialogs/AboutDialog.h"

#include "base/ProgramInfo.h"
#include "data/ImageTable.h"
#include "platform/Image.h"
#include "platform/SystemColors.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/Canvas.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 8;
constexpr unsigned kLogoImage = 5152;

}  // namespace

const char16_t AboutDialog::kNotice[] =
    u"Copyright \u00a9 2026 Halvermoss. All rights reserved.\n"
    u"Quorvalen is free to use for chatting and calling with your friends.";

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutBox"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setFixedSize(units.toPixels(187, 96));
    setWindowTitle(QStringLiteral("About"));

    auto* area = new QLabel(this);
    area->setObjectName(QStringLiteral("1017"));
    // In dialog units, which scale with the dialog's font; the font is therefore set before the
    // units are made from it.
    area->setGeometry(units.toPixels(7, 7, 173, 66));
    area->hide();
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.toPixels(116, 74, 64, 15));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { endModal(this, 1); });

    const uint32_t colour = sysColorRgb(SystemColor::WindowText);
    text_.append(String(u"Quorvalen ") + programVersion() + u"\n", colour, FontRef::get(11, FontBold));
    text_.append(kNotice, colour, FontRef::get(9));
    area_ = area->geometry();
    // The copy is narrowed for the text while `area_` keeps the full rectangle, whose top left
    // corner places the picture.
    QRect textArea = area_;
    logo_ = getImage(kLogoImage);
    if (logo_ != nullptr) {
        // Moves only the left edge, so the text gets narrower: a picture 48 pixels wide starts it
        // 58 pixels further right. Without a picture the text has the whole area.
        textArea.setLeft(textArea.left() + logo_->width() + 10);
    }
    QSize size(textArea.width(), textArea.height());
    text_.layout(&size);
    // `QRect::right()` and `bottom()` name the last pixel inside, hence the + 1 for edges just
    // outside: left 10 and width 100 give 109, passed on as 110.
    text_.setRect(Rect{textArea.left(), textArea.top(), textArea.right() + 1, textArea.bottom() + 1});
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

void AboutDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Canvas canvas(painter, rect());
    canvas.setColor(sysColorRgb(SystemColor::Window));
    // The background goes first, since it covers the whole window and would hide the picture and
    // the text.
    canvas.fillRect(0, 0, width(), height());
    if (logo_ != nullptr) {
        canvas.drawImage(logo_, area_.left(), area_.top(), Canvas::AnchorLeft | Canvas::AnchorTop);
    }
    text_.paint(canvas);
}

void AboutDialog::reject() {
    // Esc and the close box; the window stays until the runner deletes it.
    endModal(this, 0);
}

}  // namespace quorvalen
