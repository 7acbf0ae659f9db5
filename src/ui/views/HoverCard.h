#pragma once

#include "app/RosterElement.h"
#include "ui/toolkit/ButtonsPanelListener.h"
#include "ui/toolkit/HtmlView.h"

#include <QSize>

#include <functional>

namespace quorvalen {

class ButtonsPanel;
class HoverCardListener;

/// The card a contact list shows beside a row while the pointer rests on it: a frameless tool window that
/// never takes the activation, with a row of buttons ("Chat", and "Call" unless the contact is in a call)
/// above a page made from the hover-card skin template: the contact's name, status text, JID, large
/// avatar and presence picture. Peer texts reach the page only escaped (the status text through the chat
/// page's message conversion) and file paths only as encoded URLs.
///
/// Thread: UI thread. Ownership: the contact list owns the card (its Qt child, a window of its own); the card
/// holds a counted reference to the contact shown; the listener is borrowed and may be null. Errors: a
/// missing template gives an empty page; a missing picture file is written from the image table.
class HoverCard : public HtmlView, private ButtonsPanelListener {
public:
    static constexpr int kDefaultWidth = 332;
    static constexpr int kDefaultHeight = 163;
    static constexpr int kRowHeight = 33;
    static constexpr int kMaxPageHeight = 354;

    /// A window of its own (not a child view) that `parent` owns; `inCall` answers whether the contact has
    /// a call now (null: never).
    HoverCard(QWidget* parent, HoverCardListener* listener,
              std::function<bool(const RosterElement*)> inCall = {});
    ~HoverCard() override;

    /// Fills the card for the contact; the same contact again only refreshes it (see `refresh`). Null empties
    /// the page and the buttons.
    void showContact(RosterElement* contact);
    /// Fills the card anew when what it would show for its contact now (presence, status text, resource,
    /// name, avatar, "Call" and its state) differs from what it shows; true when it did. A page that did
    /// not change is not rebuilt.
    bool refresh();
    RosterElement* contact() const { return contact_.get(); }
    /// The size the card needs for the requested one (a part not positive takes 332 x 163): the page's
    /// height up to 354 plus the button row, never below the requested height.
    QSize fitToContent(QSize requested = QSize());
    /// That rule alone, for a page of `pageHeight` pixels.
    static int cardHeight(int requestedHeight, int pageHeight);
    ButtonsPanel* buttons() const { return buttons_; }
    /// The page text last written.
    const String& pageHtml() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onButtonClicked(ButtonsPanel* panel, Button* button) override;
    /// What the button row offers besides "Chat": nothing during a call, else "Call", grey without voice.
    enum class CallOffer { None, Disabled, Enabled };

    /// The page for the contact from the template.
    String pageFor(const RosterElement& contact) const;
    CallOffer callOfferFor(const RosterElement& contact) const;
    /// Writes the page and the buttons for the contact held; the page must be empty.
    void fill(String page);

    HoverCardListener* listener_;
    std::function<bool(const RosterElement*)> inCall_;
    RosterElementContainer contact_;
    ButtonsPanel* buttons_ = nullptr;
    String page_;
    CallOffer callOffer_ = CallOffer::None;
};

/// The path of the presence picture of a show value ("online.png", "busy.png", "away.png", "offline.png"
/// in the images folder), written there from the image table when it is missing; empty for other values
/// and while no data folder is set.
String presencePicturePath(int show);

}  // namespace quorvalen
