#pragma once

#include "app/FormDialogs.h"

#include <functional>

class QWidget;

namespace quorvalen {

/// The forms' dialogs over the main window: the form's own dialog (`DataFormDialog`) and the program's error
/// and information boxes. UI thread; each runs modally.
class FormDialogBoxes : public FormDialogs {
public:
    /// parent gives the window to show them over when they are shown (null: none); the main window is made
    /// after these boxes.
    explicit FormDialogBoxes(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
    int runForm(DataForm& form) override;
    void errorBox(const String& text, const String& title) override;
    void infoBox(const String& text, const String& title) override;

private:
    QWidget* parent() const { return parent_ ? parent_() : nullptr; }

    std::function<QWidget*()> parent_;
};

}  // namespace quorvalen
