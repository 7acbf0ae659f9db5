#pragma once

#include "app/ContactDialogs.h"

#include <functional>

class QWidget;

namespace quorvalen {

/// The contact dialogs over the window the parent function gives (the main window; null: none). UI thread;
/// each runs modally.
class ContactDialogBoxes : public ContactDialogs {
public:
    explicit ContactDialogBoxes(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
    int removeFriend(const String& text) override;
    int phoneAdded(const String& phone, String& name) override;

private:
    std::function<QWidget*()> parent_;
};

}  // namespace quorvalen
