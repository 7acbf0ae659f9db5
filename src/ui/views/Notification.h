#pragma once

#include "app/RosterElement.h"
#include "base/String.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/FontRef.h"
#include "ui/toolkit/FormattedText.h"
#include "ui/toolkit/Rect.h"

#include <QWidget>

#include <cstdint>

namespace quorvalen {

class ButtonsPanel;
class Image;
class NotificationListener;

/// A toast: a small frameless window beside the taskbar with a picture at the left, a bold title, a few
/// lines of body text and a close button in the top-right corner. It never takes the focus. A click on the
/// body and the close button go to the listener as commands; what they mean depends on the kind of toast,
/// which subclasses add (chat, voice call, video call).
///
/// Thread: UI thread. Ownership: the stack of toasts owns its toasts (top-level windows without a parent);
/// the toast owns its panels and a counted reference to its contact; the picture and the listener are
/// borrowed.
class Notification : public QWidget, public ButtonsPanelListener {
public:
    /// Kinds `isKind` answers: every toast is kKindToast, and one of the others.
    static constexpr int kKindToast = 2;
    static constexpr int kKindChat = 3;
    static constexpr int kKindCall = 4;
    static constexpr int kKindVideoCall = 5;
    /// Every toast is this wide.
    static constexpr int kWidth = 270;

    explicit Notification(NotificationListener* listener);
    ~Notification() override;

    /// Forwards the panel button's command to the listener.
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;

    /// Lays the toast out. With `size`, for a toast of that size (width below 1 counts as 270, height below
    /// 1 as 100), and returns the size the toast asks for: the width and the height of its content. Without,
    /// for its current size, repainting it, and returns that size.
    virtual QSize layoutToast(const QSize* size);
    virtual bool isKind(int kind) const { return kind == kKindToast; }

    /// Milliseconds on the stack's clock when the toast was shown (or the pointer last rested on it).
    uint64_t startTime() const { return started_; }
    void setStartTime(uint64_t started) { started_ = started; }

    const RosterElementContainer& contact() const { return contact_; }
    const String& title() const { return title_; }
    const String& body() const { return body_; }
    const Image* picture() const { return picture_; }
    const FontRef& titleFont() const { return titleFont_; }
    const FontRef& bodyFont() const { return bodyFont_; }
    Rect pictureRect() const { return pictureRect_; }
    Rect titleRect() const { return titleRect_; }
    Rect bodyRect() const { return bodyRect_; }
    const FormattedText& bodyText() const { return bodyText_; }
    ButtonsPanel* closePanel() const { return closePanel_; }

protected:
    /// Puts `body_` into the body block in the window-text colour and `bodyFont_`, at most `maxLines` lines.
    void setBodyText(int maxLines);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    NotificationListener* listener_;
    RosterElementContainer contact_;
    const Image* picture_ = nullptr;
    String title_;
    String body_;
    FormattedText bodyText_;
    uint64_t started_ = 0;
    FontRef bodyFont_;
    FontRef titleFont_;
    ButtonsPanel* closePanel_ = nullptr;  // a child widget: Qt deletes it with the toast
    Rect pictureRect_;
    Rect titleRect_;
    Rect bodyRect_;
};

}  // namespace quorvalen
