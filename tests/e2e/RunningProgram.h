#pragma once

#include "e2e/E2eSession.h"

#include "app/ConnectionControl.h"
#include "app/FastXmppConnection.h"
#include "app/MainForm.h"
#include "ui/views/ProgramMainForm.h"
#include "xmpp/FastXmpp.h"

#include <functional>

namespace e2e {

/// The program's own controller, main window and login panel, made as start-up makes them (the settings are
/// loaded from the data folder, so a remembered account signs in at once), with the window shown. `adjust`,
/// when given, may change the services first (a fake idle time, say).
class RunningProgram {
public:
    explicit RunningProgram(const std::function<void(quorvalen::MainFormServices&)>& adjust = {})
        : program_(adjust) {
        program_.showMainWindow();
    }

    quorvalen::MainForm& form() const { return program_.mainForm(); }
    bool ready() const { return form().connectionState() == quorvalen::ConnectionControl::kReady; }
    quorvalen::FastXmpp& engine() const {
        return static_cast<quorvalen::FastXmppConnection*>(form().connection())->xmpp();
    }
    static QWidget* panel() { return E2eSession::findWidget("loginPanel"); }

private:
    quorvalen::ProgramMainForm program_;
};

}  // namespace e2e
