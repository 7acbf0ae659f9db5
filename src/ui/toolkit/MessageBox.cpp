/*
 * Shows a message with an icon and clickable links as a modal dialog. errorBox and infoBox create
 * the box on the heap and pass it to runModalAndDestroy, which shows it, waits and deletes it. The
 * OK button and reject both end the run through endModal rather than closing the window
 * themselves. A clicked link goes to openLink, which checks the URL before the desktop gets it,
 * and the run continues.
 */
#include "ui/toolkit/MessageBox.h"

#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/LinkMarkup.h"
#include "ui/toolkit/ModalDialogs.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>

#include <algorithm>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 8;

}  // namespace

MessageBox::MessageBox(const String& text, const String& title, Icon icon, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("messageBox"));
    // Must precede the units below, which are built from the dialog's current font.
    setFont(DialogUnits::dialogFont(kFontPointSize));
    const DialogUnits units(font());
    setFixedSize(units.toPixels(167, 70));
    setWindowTitle(toQString(title));

    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("1006"));
    const QRect iconRect = units.toPixels(7, 7, 21, 20);
    iconLabel->setGeometry(iconRect);
    iconLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The icon is square, so the shorter side of its rectangle keeps it from being cut off.
    const int iconSide = std::min(iconRect.width(), iconRect.height());
    const QStyle::StandardPixmap pixmap =
        icon == Icon::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    iconLabel->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(iconSide, iconSide));

    auto* message = new QLabel(this);
    message->setObjectName(QStringLiteral("1007"));
    message->setGeometry(units.toPixels(36, 7, 124, 42));
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setWordWrap(true);
    // The converter returns HTML with its plain parts escaped, so the label has to interpret it as
    // rich text.
    message->setTextFormat(Qt::RichText);
    message->setText(linkMarkupToHtml(text));
    // With this off, the label emits linkActivated instead of opening the URL itself, so each
    // click passes the checks in openLink.
    message->setOpenExternalLinks(false);
    message->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(message, &QLabel::linkActivated, this, [](const QString& url) { openLink(url); });

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setGeometry(units.toPixels(110, 50, 50, 14));
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, [this] { endModal(this, 0); });
    // A control as the parent: over the window it lies in, whose position is on the screen.
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

bool MessageBox::openLink(const QString& url) {
    // Strict mode makes a malformed URL invalid instead of having Qt repair it into something
    // else.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid()) {
        return false;
    }
    const QString scheme = parsed.scheme().toLower();
    const bool web =
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
    const bool mail = scheme == QLatin1String("mailto") && !parsed.path().isEmpty();
    if (!web && !mail) {
        return false;
    }
    QDesktopServices::openUrl(parsed);
    // Means the URL passed the checks and was handed on; the desktop's own result is not reported.
    return true;
}

void MessageBox::keyPressEvent(QKeyEvent* event) {
    // Esc leaves the box open: an error must be acknowledged with OK or the close box.
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event keeps it from travelling on to the parent widget, and returning here
        // keeps it from QDialog, which would call reject.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog::reject is not called, so the window stays visible until the run has unwound.
void MessageBox::reject() {
    // Reached from the close box only (Esc is held back above); the runner deletes the window.
    endModal(this, 0);
}

int errorBox(const String& text, const String& title, QWidget* parent) {
    // The run's result is dropped, so callers get 0 even when the program quits during the run and
    // the runner returns -1. The box is already deleted at that point.
    runModalAndDestroy(parent, new MessageBox(text, title, MessageBox::Icon::Error, parent));
    return 0;
}

int infoBox(const String& text, const String& title, QWidget* parent) {
    runModalAndDestroy(parent, new MessageBox(text, title, MessageBox::Icon::Information, parent));
    return 0;
}

}  // namespace quorvalen
