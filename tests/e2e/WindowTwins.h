#pragma once

#include "app/CallStates.h"
#include "ui/toolkit/CommonTimerRegistry.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <memory>
#include <optional>
#include <string>

namespace quorvalen {
class ButtonsPanel;
class ChatView;
class NotificationCall;
}  // namespace quorvalen

namespace e2e {

// Twins of the program's windows, made in the test's own process and never put on the screen: laid out
// for the size the program's window has and the state the test expects, they tell where that window's
// buttons and areas are, so real input can go to a window of another process. The layout code is the
// program's own, with the same fonts and DPI. UI thread.

/// A chat window with a contact.
class ChatTwin {
public:
    ChatTwin(const std::string& jid, const std::string& name, const std::string& serviceDomain);
    ~ChatTwin();
    ChatTwin(const ChatTwin&) = delete;
    ChatTwin& operator=(const ChatTwin&) = delete;

    /// Lays the twin out at that size with the call (none: no call).
    void place(QSize size, std::optional<quorvalen::CallState> call);
    /// The centre of the tool row's or the call row's button with that command, in window coordinates;
    /// (-1, -1) when neither row shows it.
    QPoint centre(int command) const;
    /// The call row's item at that index (its first is the mute button, the microphone's picture follows), in
    /// window coordinates; empty without it.
    QRect callRowItem(int index) const;
    /// The call row's meters: right of its first button to the row's end, in window coordinates; empty
    /// without a call row.
    QRect meters() const;

private:
    class Calls : public quorvalen::CallStates {
    public:
        std::optional<quorvalen::CallState> callOf(const quorvalen::RosterElement*) const override {
            return call;
        }
        bool levels(const quorvalen::String&, int&, int&) const override { return false; }
        std::optional<quorvalen::CallState> call;
    };
    quorvalen::CommonTimerRegistry timers_;
    Calls calls_;
    std::unique_ptr<quorvalen::ChatView> view_;
};

/// The toast of an incoming voice call from a contact.
class CallToastTwin {
public:
    explicit CallToastTwin(const std::string& name);
    ~CallToastTwin();
    CallToastTwin(const CallToastTwin&) = delete;
    CallToastTwin& operator=(const CallToastTwin&) = delete;

    /// Lays the twin out at that size.
    void place(QSize size);
    /// The answer row's button with that command, in toast coordinates; empty when the row lacks it.
    QRect button(int command) const;
    /// The answer row, in toast coordinates.
    QRect answerRow() const;
    /// The twin as it paints itself.
    QImage picture() const;

private:
    std::unique_ptr<quorvalen::NotificationCall> toast_;
};

}  // namespace e2e
