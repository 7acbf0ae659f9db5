/*
 * Edits a working copy of the connection settings: the constructor fills the edits and encryption_
 * from the borrowed settings, and nothing is written back until accept. The host and port live in
 * their edits, while the mode lives in encryption_, which the menu changes and refreshLabel turns
 * into text. Each change of the port runs updateOk, whose verdict is kept as the enabled state of
 * OK; accept reads it there again. Both ways out go through endModal.
 */
#include "ui/dialogs/ConnectionSettingsDialog.h"

#include "app/LoginRules.h"
#include "data/LanguageTable.h"
#include "data/Settings.h"
#include "platform/QtText.h"
#include "platform/WindowHelpers.h"
#include "ui/toolkit/DialogUnits.h"
#include "ui/toolkit/EditKeyFilter.h"
#include "ui/toolkit/ModalDialogs.h"
#include "ui/toolkit/PopupMenu.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quorvalen {

namespace {

constexpr int kFontPointSize = 8;
constexpr int kTextTitle = 110;
constexpr int kTextOk = 2;
constexpr int kTextCancel = 4;
constexpr int kTextEncryption = 618;

/// The modes in the menu's order, with the language texts of their names.
struct EncryptionMode {
    const char16_t* value;
    int text;
};
// The value is what the settings store and what encryption_ is compared with, so a changed
// spelling would leave saved modes without a name or a check mark.
constexpr EncryptionMode kModes[] = {
    {u"tls_if_available", 614},
    {u"tls_always", 615},
    {u"ssl_always", 616},
    {u"no_encryption", 617},
};

// Has to match an entry of kModes, or the fixed label would show no mode.
const String kAlwaysSsl = u"ssl_always";
/// The colour of the line that says why OK waits, as the program's other warnings.
constexpr QRgb kReasonColour = 0xC00000;

}  // namespace

ConnectionSettingsDialog::ConnectionSettingsDialog(Settings& settings, std::function<int()> saveSettings,
                                                   QWidget* parent)
    : QDialog(parent), settings_(settings), saveSettings_(std::move(saveSettings)) {
    setObjectName(QStringLiteral("connectionSettings"));
    setFont(DialogUnits::dialogFont(kFontPointSize));
    // The units are taken from the dialog's font, so the font is set first; the sizes and
    // positions below depend on it.
    const DialogUnits units(font());
    setFixedSize(units.toPixels(169, 92));
    setWindowTitle(toQString(getLangString(kTextTitle)));

    // Parentless widgets become children here, which also gives the dialog their ownership; x, y,
    // w and h are dialog units, not pixels.
    const auto place = [this, &units](QWidget* widget, const char* id, int x, int y, int w, int h) {
        widget->setParent(this);
        widget->setObjectName(QString::fromLatin1(id));
        widget->setGeometry(units.toPixels(x, y, w, h));
    };
    link_ = new QLabel;
    link_->setTextFormat(Qt::RichText);
    link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    link_->setFocusPolicy(Qt::TabFocus);
    place(link_, "1048", 7, 15, 147, 9);
    label_ = new QLabel;
    label_->setTextFormat(Qt::PlainText);
    place(label_, "1051", 7, 15, 155, 8);
    place(new QLabel(QStringLiteral("Host")), "1039", 7, 28, 118, 9);
    place(new QLabel(QStringLiteral("Port")), "1037", 133, 28, 29, 9);
    host_ = new QLineEdit;
    place(host_, "1036", 7, 39, 118, 16);
    port_ = new QLineEdit;
    place(port_, "1049", 133, 39, 29, 16);
    // A greyed OK alone does not tell what to mend.
    portReason_ = new QLabel(QStringLiteral("The port is a number from 1 to 65535, or empty."));
    portReason_->setTextFormat(Qt::PlainText);
    portReason_->setWordWrap(true);
    portReason_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette reasonColours = portReason_->palette();
    reasonColours.setColor(QPalette::WindowText, QColor::fromRgb(kReasonColour));
    portReason_->setPalette(reasonColours);
    place(portReason_, "portReason", 7, 57, 155, 13);
    ok_ = new QPushButton(toQString(getLangString(kTextOk)));
    place(ok_, "1", 58, 71, 50, 14);
    ok_->setDefault(true);
    auto* cancel = new QPushButton(toQString(getLangString(kTextCancel)));
    place(cancel, "2", 112, 71, 50, 14);

    EditKeyFilter::install(host_);
    EditKeyFilter::install(port_);
    host_->setText(toQString(settings_.host));
    port_->setText(toQString(settings_.port));
    encryption_ = settings_.encryption;
    // These accounts always connect with SSL, whatever the setting holds (see connection control).
    const bool fixedMode = isOwnServiceAccount(settings_.account) || settings_.account == String(u"Google Talk");
    // OK stores this mode as well: with "no_encryption" in the settings, a Google Talk account
    // shows ssl_always and has it saved on OK.
    if (fixedMode) {
        encryption_ = kAlwaysSsl;
    }
    link_->setVisible(!fixedMode);
    label_->setVisible(fixedMode);
    refreshLabel();
    // Called by hand because the port was filled in before textChanged is connected; a bad saved
    // port is reported at once.
    updateOk();
    host_->setFocus();

    connect(port_, &QLineEdit::textChanged, this, &ConnectionSettingsDialog::updateOk);
    connect(link_, &QLabel::linkActivated, this, [this] { openEncryptionMenu(); });
    connect(ok_, &QPushButton::clicked, this, &ConnectionSettingsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &ConnectionSettingsDialog::reject);
    centerWindow(parent != nullptr ? parent->window() : nullptr, this);
}

// Expects text already trimmed, since a space is refused like any other non-digit. "080" passes as
// 80; "0" and "65536" fail the range.
bool ConnectionSettingsDialog::isAcceptablePort(const String& text) {
    if (text.isEmpty()) {
        return true;
    }
    // Five digits reach 99999 at most, so the sum below can't overflow; leading zeros count too,
    // and "000080" is refused.
    if (text.length() > 5) {
        return false;
    }
    int port = 0;
    for (int i = 0; i < text.length(); ++i) {
        const char16_t unit = text.charAt(i);
        if (unit < u'0' || unit > u'9') {
            return false;
        }
        port = port * 10 + (unit - u'0');
    }
    return port >= 1 && port <= 65535;
}

Vector<MenuItem> ConnectionSettingsDialog::encryptionMenuItems() const {
    Vector<MenuItem> items;
    for (const EncryptionMode& mode : kModes) {
        MenuItem item(0, nullptr, getLangString(mode.text));
        item.data = mode.value;
        item.checked = encryption_ == item.data;
        items.push_back(item);
    }
    return items;
}

void ConnectionSettingsDialog::openEncryptionMenu() {
    const QPoint at = link_->mapToGlobal(QPoint(0, link_->height()));
    const Vector<MenuItem> items = encryptionMenuItems();
    // The result is used as a position in items; anything outside the list leaves the mode as it
    // was.
    const int chosen = showPopupMenu(items, at.x(), at.y(), true, true, 0);
    if (chosen < 0 || chosen >= static_cast<int>(items.size())) {
        return;
    }
    encryption_ = items[static_cast<std::size_t>(chosen)].data;
    refreshLabel();
}

void ConnectionSettingsDialog::refreshLabel() {
    String label = getLangString(kTextEncryption);
    for (const EncryptionMode& mode : kModes) {
        if (encryption_ == String(mode.value)) {
            label = label + u" " + getLangString(mode.text);
        }
    }
    // The link is rich text, so the label is escaped; "#" only makes it clickable, as the handler
    // ignores the target.
    link_->setText(QStringLiteral("<a href=\"#\">") + toQString(label).toHtmlEscaped() + QStringLiteral("</a>"));
    label_->setText(toQString(label));
}

void ConnectionSettingsDialog::updateOk() {
    // Trimmed in the same way as in accept, so the text judged is the text stored.
    const bool acceptable = isAcceptablePort(fromQString(port_->text()).trim());
    ok_->setEnabled(acceptable);
    portReason_->setVisible(!acceptable);
}

void ConnectionSettingsDialog::accept() {
    // Enter reaches here too, also while the port is not acceptable.
    if (!ok_->isEnabled()) {
        return;
    }
    settings_.host = fromQString(host_->text()).trim();
    settings_.port = fromQString(port_->text()).trim();
    settings_.encryption = encryption_;
    // Runs after the three fields are set, so that the new values are the ones saved.
    saveSettings_();
    endModal(this, 1);
}

void ConnectionSettingsDialog::reject() {
    // Cancel, Esc and the close box; the window stays until the runner deletes it.
    endModal(this, 0);
}

}  // namespace quorvalen
