#pragma once

#include "base/String.h"

#include <QEvent>
#include <QSystemTrayIcon>

class QIcon;
class QWidget;

namespace quorvalen {

/// Posted to the window given to setTrayIcon when the user clicks or otherwise activates the icon, so the
/// window learns of it through its event handler as it would from any other notification.
class TrayIconEvent : public QEvent {
public:
    explicit TrayIconEvent(QSystemTrayIcon::ActivationReason reason) : QEvent(eventType()), reason_(reason) {}
    static QEvent::Type eventType();
    QSystemTrayIcon::ActivationReason reason() const { return reason_; }

private:
    QSystemTrayIcon::ActivationReason reason_;
};

/// Shows, updates or removes the program's one notification-area icon, which reports to window. With a
/// non-null icon: when the icon is known to be present it is modified; otherwise it is added, and whether
/// adding succeeded (a notification area exists) is remembered, so the next call tries again after a
/// failure; an icon added while there is no notification area docks by itself once one appears. With a null
/// icon: the icon is removed. The tooltip is cut to its first 127 units. Pass the same window every time. UI
/// thread only.
void setTrayIcon(QWidget* window, const String& tooltip, const QIcon& icon);

/// The icon object while one is set (null after removal or when its window is gone), and whether it is in
/// a notification area now.
QSystemTrayIcon* trayIcon();
bool isTrayIconPresent();

}  // namespace quorvalen
