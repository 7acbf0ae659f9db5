/*
 * Gives Qt's edit widgets a select-all on Ctrl+A. Key presses reach handleKey through an installed
 * event filter or by a direct call, and a true result keeps the key from the edit.
 */
#include "ui/toolkit/EditKeyFilter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quorvalen {

namespace {

// The three edit classes don't derive from one another, so each needs its own cast; a failed cast
// gives null and the next is tried.
bool selectAll(QWidget* edit) {
    if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        line->selectAll();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(edit)) {
        text->selectAll();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        plain->selectAll();
        return true;
    }
    return false;
}

}  // namespace

void EditKeyFilter::install(QWidget* edit) {
    if (edit != nullptr) {
        edit->installEventFilter(new EditKeyFilter(edit));
    }
}

bool EditKeyFilter::handleKey(QWidget* edit, QKeyEvent* event) {
    if (edit == nullptr || event == nullptr || event->type() != QEvent::KeyPress) {
        return false;
    }
    // Ctrl+A as the character it makes (Ctrl+Shift+A too), not with Alt, which makes other characters.
    const Qt::KeyboardModifiers chord =
        event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Shift is masked out of chord, so it doesn't matter, while Ctrl+Alt+A leaves two bits set and
    // fails the comparison.
    if (event->key() != Qt::Key_A || chord != Qt::ControlModifier) {
        return false;
    }
    if (!selectAll(edit)) {
        return false;
    }
    event->accept();
    return true;
}

bool EditKeyFilter::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // The static cast relies on the KeyPress check above.
        return handleKey(qobject_cast<QWidget*>(watched), static_cast<QKeyEvent*>(event));
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace quorvalen
