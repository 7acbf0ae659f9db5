#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace quorvalen {

/// The keyboard filter of the program's edit controls: Ctrl+A (with or without Shift) selects the whole
/// text and types nothing. Dialogs install it on their edits; views that handle an edit's keys themselves
/// call `handleKey` first.
///
/// (Qt's edits on X11 have no Ctrl+Right-Shift reading-order switch, so there is nothing to hold back for
/// users who never typed with a right-to-left layout.)
///
/// Thread rules: UI thread only. Ownership: `install` parents the filter to the edit, so it goes with it.
class EditKeyFilter : public QObject {
public:
    /// Installs a filter on the edit (a `QLineEdit`, `QTextEdit` or `QPlainTextEdit`; nothing for null).
    static void install(QWidget* edit);

    /// Applies the rules to a key press for the edit; true when the key was used up and must not reach the
    /// edit. False for any other event kind, a null edit or a widget that is not an edit.
    static bool handleKey(QWidget* edit, QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit EditKeyFilter(QObject* parent) : QObject(parent) {}
};

}  // namespace quorvalen
