#pragma once

#include "base/String.h"

#include <QDialog>

class QKeyEvent;
class QString;

namespace quorvalen {

/// Dialog 103, the message box: an error or information icon beside a message that may hold
/// `<a href="...">` links (see `linkMarkupToHtml`), and OK. OK and the close box end the modal run with 0;
/// Esc does nothing. A link opens in the desktop's handler when it is an http, https or mailto URL; the box
/// stays open. Controls are named by their resource ids: the icon "1006", the message "1007", OK "1".
///
/// Thread rules: UI thread only. Ownership: a Qt child of its parent; `errorBox` and `infoBox` delete it
/// after its run.
class MessageBox : public QDialog {
public:
    enum class Icon { Error, Information };

    /// The box over the parent (null: none), centred over the parent's window (over the screen when the
    /// parent is null or hidden) and inside the work area.
    MessageBox(const String& text, const String& title, Icon icon, QWidget* parent);

    /// Opens the URL with the desktop's handler when it is a valid http or https URL with a host, or a
    /// mailto URL; true when it was handed on. Message texts can come from servers, so nothing else (files,
    /// programs, other schemes) is ever opened from a message.
    static bool openLink(const QString& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;
};

/// Runs a message box with the error icon modally over the parent. Returns 0. UI thread.
int errorBox(const String& text, const String& title, QWidget* parent);

/// Runs a message box with the information icon modally over the parent. Returns 0. UI thread.
int infoBox(const String& text, const String& title, QWidget* parent);

}  // namespace quorvalen
