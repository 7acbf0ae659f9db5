#include "TrayIcon.h"

#include "platform/QtText.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPointer>
#include <QWidget>

namespace quorvalen {

namespace {

// The icon belongs to its window (Qt deletes it with the window, which the pointer notices).
QPointer<QSystemTrayIcon> icon;
bool present = false;

}  // namespace

QEvent::Type TrayIconEvent::eventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void setTrayIcon(QWidget* window, const String& tooltip, const QIcon& picture) {
    if (picture.isNull()) {
        delete icon.data();
        present = false;
        return;
    }
    const QString tip = toQString(tooltip.substring(0, 127));
    if (present && icon) {
        icon->setIcon(picture);
        icon->setToolTip(tip);
        return;
    }
    if (!icon) {
        icon = new QSystemTrayIcon(window);
        QPointer<QWidget> target(window);
        QObject::connect(icon.data(), &QSystemTrayIcon::activated, icon.data(),
                         [target](QSystemTrayIcon::ActivationReason reason) {
                             if (target) {
                                 QCoreApplication::postEvent(target.data(), new TrayIconEvent(reason));
                             }
                         });
    }
    icon->setIcon(picture);
    icon->setToolTip(tip);
    present = QSystemTrayIcon::isSystemTrayAvailable();
    // Shown also without a notification area: Qt docks a shown icon once an area appears (a panel that
    // starts after the program), which an icon never shown would miss until the next change of status.
    icon->show();
}

QSystemTrayIcon* trayIcon() {
    return icon.data();
}

bool isTrayIconPresent() {
    // Asked afresh: a notification area may have come or gone since the icon was set.
    present = !icon.isNull() && QSystemTrayIcon::isSystemTrayAvailable();
    return present;
}

}  // namespace quorvalen
