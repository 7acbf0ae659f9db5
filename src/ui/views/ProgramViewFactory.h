#pragma once

#include "app/ServiceEndpoints.h"
#include "ui/views/MainViewFactory.h"

namespace quorvalen {

class LoginPanelListener;

/// The views the program puts on its main window: the login panel, on the program's settings, language
/// table and service endpoints, the top strip, the status panel and the contact list; the other places stay
/// empty until their views are built.
///
/// Thread: UI thread. Ownership: the listener is borrowed and must be set (`setLoginPanelListener`) before
/// the window asks for the panel; the Qt parent owns what is made.
class ProgramViewFactory : public NullMainViewFactory {
public:
    explicit ProgramViewFactory(ServiceEndpoints endpoints) : endpoints_(std::move(endpoints)) {}

    void setLoginPanelListener(LoginPanelListener* listener) { listener_ = listener; }
    /// A `LoginPanel`; null while no listener is set.
    QWidget* createLoginPanel(QWidget* parent) override;
    /// A `TopPanel` without a listener (the controller sets it through the window).
    QWidget* createTopPanel(QWidget* parent) override;
    /// A `StatusPanel` without a listener (the controller sets it through the window).
    QWidget* createStatusPanel(QWidget* parent) override;
    /// A `ContactList`; the controller gives it its listener.
    QWidget* createContactList(QWidget* parent) override;

private:
    ServiceEndpoints endpoints_;
    LoginPanelListener* listener_ = nullptr;
};

}  // namespace quorvalen
