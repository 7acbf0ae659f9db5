/*
 * Builds an HTML page from a contact and shows it under a row of command buttons. showContact
 * takes a counted hold on the contact, and pageFor turns it into escaped text put into a template.
 * fill then writes the page and the buttons, and keeps the page text and the call offer as the
 * record of what is on display. refresh computes both again and rewrites only when one differs
 * from that record. Sizing is two-step: fitToContent only works out a size, and applying it is
 * left to the caller.
 */
#include "ui/views/HoverCard.h"

#include "app/ElementAvatar.h"
#include "app/MessageHtml.h"
#include "app/PresenceShow.h"
#include "base/BidiIsolation.h"
#include "base/DataFolders.h"
#include "base/TextUtils.h"
#include "base/XmlEscape.h"
#include "data/AvatarFiles.h"
#include "data/AvatarStore.h"
#include "data/HtmlTemplate.h"
#include "data/ImageTable.h"
#include "data/LanguageTable.h"
#include "data/SkinTemplates.h"
#include "data/SmileyTable.h"
#include "platform/Image.h"
#include "platform/QtText.h"
#include "platform/Resources.h"
#include "ui/toolkit/ButtonsPanel.h"
#include "ui/views/HoverCardListener.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorvalen {

namespace {

constexpr int kNetworkOccupant = 11;
constexpr int kCommandCall = 55002;
constexpr int kCommandChat = 55006;
constexpr uint32_t kRowBackground = 0x92B3E8;

// Loaded on the first call and kept for the life of the process, so the returned reference stays
// valid.
const String& hoverCardTemplate() {
    static const String text = loadResourceText(String(u"SKIN"), kHoverCardTemplate);
    return text;
}

// Values 3 and 5 share one file name, as do 1 and 4; null marks a value that has no picture.
const char16_t* presencePictureName(int show) {
    switch (show) {
        case 0:
            return u"offline.png";
        case 2:
            return u"busy.png";
        case 3:
        case 5:
            return u"away.png";
        case 1:
        case 4:
            return u"online.png";
        default:
            return nullptr;
    }
}

Button gap() {
    Button button;
    button.kind = Button::Fixed;
    button.width = 7;
    return button;
}

}  // namespace

String presencePicturePath(int show) {
    const char16_t* name = presencePictureName(show);
    const String folder = imagesFolder();
    if (name == nullptr || folder.isEmpty()) {
        return String();
    }
    // The rows' pictures, so the card and the list always agree.
    const String path = folder + String(name);
    const QString file = toQString(path);
    // A file already there is used as it is. The path is returned even when the table has no
    // picture or the save fails, so a caller can't take a non-empty result as proof that the file
    // exists.
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(toQString(folder));
        if (const Image* picture = getImage(static_cast<unsigned>(presenceShowIcon(show)))) {
            picture->bitmap().save(file, "PNG");
        }
    }
    return path;
}

HoverCard::HoverCard(QWidget* parent, HoverCardListener* listener,
                     std::function<bool(const RosterElement*)> inCall)
    : HtmlView(parent), listener_(listener), inCall_(std::move(inCall)) {
    // The style sheet below selects by this object name, which also keeps the border and
    // background off the child widgets.
    setObjectName(QStringLiteral("HoverCard"));
    // Qt::Tool makes the card a window of its own although it has a parent. The focus flag covers
    // clicks on it, while WA_ShowWithoutActivating covers the moment it is shown.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                   Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setStyleSheet(QStringLiteral("QTextBrowser#HoverCard { border: 1px solid #808080; background: white; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Inside the 1-pixel frame: the button row ends at 32, the page fills the rest (height - 33).
    setViewportMargins(0, kRowHeight - 2, 0, 0);
    // The card is both parent and listener of the panel. resizeEvent uses the pointer without a
    // null check, so the panel has to exist before a resize is delivered.
    buttons_ = new ButtonsPanel(this, this);
    buttons_->setObjectName(QStringLiteral("hoverCardButtons"));
    buttons_->setBackgroundColor(kRowBackground);
    buttons_->show();
    resize(kDefaultWidth, kDefaultHeight);
}

HoverCard::~HoverCard() = default;

// Every value is made ready for HTML before it enters the template, and a new placeholder needs
// the same care. Though const, this can write a presence picture to disk through
// presencePicturePath.
String HoverCard::pageFor(const RosterElement& c) const {
    const String jid = c.network == kNetworkOccupant && !c.realJid.isEmpty() ? c.realJid : c.fullJid;
    // A status text is a peer's: its first part only, as an isolate of its own, with no piece of an address
    // cut in two for a link.
    String status = xmlEscape(presenceShowText(c.show, false, getLangString));
    if (!c.statusText.isEmpty()) {
        HeldText whole;
        whole.text = c.statusText;
        const TextPart part = nextPart(whole, SmileyTable::instance());
        // The converted part is markup already, so it isn't escaped again; an ellipsis shows that
        // more text follows.
        status = part.html + String(part.rest.has_value() ? u"\u2026" : u"");
    }
    const ElementAvatar avatar(c);
    const String avatarPath = AvatarStore::instance().getContactAvatarPath(&avatar, true, kAvatarLarge);
    return fillTemplate(hoverCardTemplate(),
                        {{String(u"%name%"), xmlEscape(isolatedName(c.name))},
                         {String(u"%jid%"), xmlEscape(jid)},
                         {String(u"%statusText%"), status},
                         {String(u"%avatarIcon%"), htmlImageUrl(avatarPath)},
                         {String(u"%statusIcon%"), htmlImageUrl(presencePicturePath(c.show))}});
}

// The call check comes first: a contact in a call gets None whether or not it has voice.
HoverCard::CallOffer HoverCard::callOfferFor(const RosterElement& contact) const {
    if (inCall_ && inCall_(&contact)) {
        return CallOffer::None;
    }
    return contact.voice ? CallOffer::Enabled : CallOffer::Disabled;
}

void HoverCard::showContact(RosterElement* contact) {
    if (contact == contact_.get()) {
        refresh();
        return;
    }
    if (contact != nullptr) {
        contact->addRef();
    }
    // The contact must be stored before fill, which dereferences it. With null, the cleared page
    // and buttons stay empty and refresh returns false from then on.
    contact_ = RosterElementContainer(contact);
    clear();
    page_ = String();
    buttons_->clearButtons();
    if (contact != nullptr) {
        fill(pageFor(*contact));
    }
}

bool HoverCard::refresh() {
    const RosterElement* contact = contact_.get();
    if (contact == nullptr) {
        return false;
    }
    String page = pageFor(*contact);
    // The call offer is compared separately because it shows only in the buttons and leaves no
    // trace in the page text.
    if (page == page_ && callOfferFor(*contact) == callOffer_) {
        return false;
    }
    // The row is replaced, not emptied first: a button under the pointer keeps its hover.
    clear();
    fill(std::move(page));
    return true;
}

void HoverCard::fill(String page) {
    const RosterElement& contact = *contact_;
    page_ = std::move(page);
    writeHtml(page_);
    // Remembered for the next comparison in refresh.
    callOffer_ = callOfferFor(contact);

    Vector<Button> row;
    row.push_back(Button(kCommandChat, getLangString(143), getImage(5029)));
    row.push_back(gap());
    if (callOffer_ != CallOffer::None) {
        Button call(kCommandCall, getLangString(146),
                    getImage(callOffer_ == CallOffer::Enabled ? 5015 : 5014));
        if (callOffer_ == CallOffer::Disabled) {
            call.enabled = false;
            // The same colour and picture fill all three slots, so the disabled button looks alike
            // whichever is drawn.
            call.colors = {0x888888, 0x888888, 0x888888};
            const Image* grey = getImage(5141);
            call.backgrounds = {grey, grey, grey};
        }
        row.push_back(call);
        row.push_back(gap());
    }
    buttons_->setButtons(row);
}

// The 33 added are the 31-pixel row and the two frame pixels. For a requested 163, a page of 100
// gives 163 (133 is too low), 200 gives 233, and 500 is capped at 354 and gives 387; the rest is
// reached by scrolling.
int HoverCard::cardHeight(int requestedHeight, int pageHeight) {
    return std::max(requestedHeight, std::min(pageHeight, kMaxPageHeight) + kRowHeight);
}

QSize HoverCard::fitToContent(QSize requested) {
    // Width and height fall back to their defaults independently.
    const int w = requested.width() > 0 ? requested.width() : kDefaultWidth;
    const int h = requested.height() > 0 ? requested.height() : kDefaultHeight;
    buttons_->setGeometry(1, 1, w - 2, kRowHeight - 2);
    // The page is laid out at the width it will have; its full height decides the card's.
    document()->setTextWidth(w - 2);
    // An empty document still reports some height, so an empty page counts as 0. Rounding up keeps
    // a fraction of a pixel from being cut off.
    const int page = page_.isEmpty() ? 0 : static_cast<int>(std::ceil(document()->size().height()));
    return QSize(w, cardHeight(h, page));
}

void HoverCard::resizeEvent(QResizeEvent* event) {
    HtmlView::resizeEvent(event);
    // The panel is a child of the card outside the scrolled viewport, so it must be fitted to the
    // new width here, with the same rectangle as in fitToContent.
    buttons_->setGeometry(1, 1, width() - 2, kRowHeight - 2);
}

void HoverCard::closeEvent(QCloseEvent* event) {
    // Closing only hides: the card lives as long as its list.
    event->ignore();
    hide();
}

void HoverCard::onButtonClicked(ButtonsPanel*, Button* button) {
    if (listener_ != nullptr) {
        // The listener may open windows that change what the card shows: the contact is held for the call.
        RosterElementContainer keep = contact_;
        // The command is read before the listener runs, and the button isn't touched afterwards,
        // since the listener may cause the row to be replaced.
        listener_->onHoverCardCommand(keep.get(), button->commandId);
    }
}

}  // namespace quorvalen
