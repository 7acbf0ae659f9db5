#pragma once

#include "app/MenuDialogs.h"
#include "app/ServiceEndpoints.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace quorvalen {

class AboutDialog;

/// About and the add-friends pages over the main window (`AboutDialog`, `AddFriendsDialog`). Only one About
/// box is open at a time. UI thread; each runs modally.
class MenuDialogBoxes : public MenuDialogs {
public:
    /// parent gives the window to show them over when they are shown (null: none); the endpoints name the
    /// domains of the example addresses and the phone gateway.
    MenuDialogBoxes(const ServiceEndpoints& endpoints, std::function<QWidget*()> parent)
        : endpoints_(endpoints), parent_(std::move(parent)) {}
    int showAbout() override;
    int askFriendAddresses(const String& text, bool googleTalk, Vector<String>& addresses) override;
    int showFriendsInvited(const Vector<String>& addresses) override;

private:
    QWidget* parent() const { return parent_ ? parent_() : nullptr; }

    ServiceEndpoints endpoints_;
    std::function<QWidget*()> parent_;
    QPointer<AboutDialog> about_;
};

}  // namespace quorvalen
